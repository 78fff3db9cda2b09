// The migration tests' shared helpers (migrate_fixture.h says what each is for).
#include "migrate_fixture.h"

#include <cstdio>

using ferrotest::Repeat;

// Test texts are written with "\n"; INI files on disk use CRLF.
std::string Crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Writes or removes a file behind the profile functions' back, dropping their cache.
void PutFile(const std::string &path, const std::optional<std::string> &text)
{
    if (text)
        ferrotest::PutIni(path, Crlf(*text));
    else
        ferrotest::RemoveIni(path);
}

// The file's text with CRLF turned back into "\n", or nullopt when it does not exist.
std::optional<std::string> FileText(const std::string &path)
{
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    std::string bytes;
    if (!ferrotest::ReadBytes(path, &bytes))
        return std::nullopt;
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    return text;
}

std::string ManyKeys(const char *section, int count, size_t width)
{
    std::string text = std::string("[") + section + "]\n";
    for (int i = 0; i < count; ++i) {
        char head[16];
        snprintf(head, sizeof head, "K%04d", i);
        text += head + Repeat('n', width - 5) + "=v" + std::to_string(i) + "\n";
    }
    return text;
}
