/*
 * Collects the messages of one compilation. Errors stop being kept once kMaxErrors have been
 * counted, with one closing notice at that point, and warnings stop once 200 messages are stored.
 */
#include "Diagnostics.h"

namespace cgc {

void Diagnostics::Error(int line, const std::string &message)
{
    if (m_errors >= kMaxErrors)
        return;
    ++m_errors;
    m_messages.push_back({line, true, message});
    // This fires once, on the error that reaches the cap. Later calls return at the check above.
    if (m_errors == kMaxErrors)
        m_messages.push_back({line, true, "too many errors, compilation stopped"});
}

void Diagnostics::Warning(int line, const std::string &message)
{
    if (m_messages.size() < 200)
        m_messages.push_back({line, false, message});
}

std::string Diagnostics::Listing() const
{
    std::string out;
    for (const Message &m : m_messages) {
        out += "(" + std::to_string(m.line) + ") : ";
        out += m.error ? "error: " : "warning: ";
        out += m.text;
        out += '\n';
    }
    return out;
}

} // namespace cgc
