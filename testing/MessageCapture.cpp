/*
 * Gives each fixture a fresh, empty temporary file, names it in GRIMVALE_MESSAGE_CAPTURE and sets
 * GRIMVALE_UNATTENDED, so this process and the processes it starts later see both. Text reads the
 * file whole and Clear empties it. The destructor removes the capture variable and the file.
 */
#include "MessageCapture.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

MessageCapture::MessageCapture()
{
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "msg", 0, path);
    m_path = path;
    SetEnvironmentVariableA("GRIMVALE_UNATTENDED", "1");
    SetEnvironmentVariableA("GRIMVALE_MESSAGE_CAPTURE", m_path.c_str());
    Clear();
}

MessageCapture::~MessageCapture()
{
    SetEnvironmentVariableA("GRIMVALE_MESSAGE_CAPTURE", NULL);
    DeleteFileA(m_path.c_str());
}

std::string MessageCapture::Text() const
{
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void MessageCapture::Clear()
{
    std::ofstream(m_path, std::ios::binary | std::ios::trunc);
}
