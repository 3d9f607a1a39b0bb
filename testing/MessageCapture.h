// Test helpers for the shared message box: every box of the code under test is captured.
#pragma once

#include <string>

// Points the message capture at a fresh file and turns on unattended mode.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    // Everything captured since construction (or since the last Clear).
    std::string Text() const;
    void Clear();

private:
    std::string m_path;
};
