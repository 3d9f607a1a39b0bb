// Errors and warnings of one compilation, and the listing made from them.
#pragma once

#include <string>
#include <vector>

namespace cgc {

class Diagnostics
{
public:
    // Compilation gives up after this many errors.
    static const int kMaxErrors = 50;

    void Error(int line, const std::string &message);
    void Warning(int line, const std::string &message);

    int ErrorCount() const { return m_errors; }
    bool HasErrors() const { return m_errors > 0; }
    bool TooMany() const { return m_errors >= kMaxErrors; }

    // One line per message, "(line) : error: text", in the order reported.
    std::string Listing() const;

private:
    struct Message {
        int line;
        bool error;
        std::string text;
    };
    std::vector<Message> m_messages;
    int m_errors = 0;
};

} // namespace cgc
