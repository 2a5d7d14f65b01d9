#include "autoswitch/textmatch.h"

#include "model/textformat.h"

namespace tesmarin::autoswitch {

namespace {

// The folded characters of UTF-8 text.
std::u32string folded(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(foldCase(model::decodeUtf8(text, pos)));
    return out;
}

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

char32_t foldCase(char32_t c)
{
    const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    if (in(U'A', U'Z') || (in(0xC0, 0xDE) && c != 0xD7) || (in(0x391, 0x3A9) && c != 0x3A2) ||
        in(0x410, 0x42F) || in(0xFF21, 0xFF3A))
        return c + 0x20;
    if (in(0x400, 0x40F))
        return c + 0x50;
    // Latin Extended-A pairs its capitals and small letters: even/odd in two
    // runs, odd/even in the one between.
    if ((in(0x100, 0x137) || in(0x14A, 0x177)) && c % 2 == 0)
        return c + 1;
    if (in(0x139, 0x148) && c % 2 == 1)
        return c + 1;
    return c;
}

bool sameText(std::string_view a, std::string_view b)
{
    return folded(a) == folded(b);
}

bool titleMatches(std::string_view pattern, std::string_view title)
{
    const std::u32string p = folded(pattern);
    const std::u32string t = folded(title);
    // The pattern is searched for anywhere in the title: as if it began with
    // a '*'. Each '*' remembers where it stood; a mismatch after it starts
    // that part one character later, so nothing before the last '*' is tried
    // again.
    std::size_t pi = 0, ti = 0;
    std::size_t star = 0, starTitle = 0;
    bool haveStar = true;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == U'*') {
            star = ++pi;
            starTitle = ti;
            haveStar = true;
        } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (pi == p.size()) {
            // The whole pattern matched: the rest of the title may be anything.
            return true;
        } else if (haveStar) {
            pi = star;
            ti = ++starTitle;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

std::string wellFormedUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        model::appendUtf8(out, model::decodeUtf8(text, pos));
    return out;
}

std::string_view leadingBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    while (cut > 0 && isContinuationByte(text[cut]))
        --cut;
    return text.substr(0, cut);
}

} // namespace tesmarin::autoswitch
