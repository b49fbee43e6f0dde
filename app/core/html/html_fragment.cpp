#include "core/html/html_fragment.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace {

// ---- Parser memory ----------------------------------------------------------

// The parser allocates and frees many small blocks. They come from large
// chunks with a free list per power-of-two size class, and all of it is
// released at once with the fragment: no per-node frees, and no walk over the
// parser's tree (its own release walk recurses once per nesting level).
class ParserMemory
{
public:
    ParserMemory() = default;
    ParserMemory(const ParserMemory &) = delete;
    ParserMemory &operator=(const ParserMemory &) = delete;
    ~ParserMemory()
    {
        for (char *chunk : _chunks) {
            if (spareChunksAlive)
                spareChunks().give(chunk);
            else
                std::free(chunk); // the thread is ending
        }
        for (void *block : _large)
            std::free(block);
    }

    void *allocate(std::size_t size)
    {
        const std::size_t needed = size + header;
        if (needed > maxSmall) {
            auto *block = static_cast<char *>(std::malloc(needed));
            if (!block)
                throw std::bad_alloc();
            _large.insert(block);
            storeClass(block, largeClass);
            return block + header;
        }
        int sizeClass = 0;
        while ((std::size_t(minSmall) << sizeClass) < needed)
            ++sizeClass;
        if (void *free = _free[sizeClass]) {
            _free[sizeClass] = *static_cast<void **>(free);
            return free;
        }
        const std::size_t blockSize = std::size_t(minSmall) << sizeClass;
        if (_left < blockSize) {
            _cursor = spareChunks().take();
            if (!_cursor)
                _cursor = static_cast<char *>(std::malloc(chunkSize));
            if (!_cursor)
                throw std::bad_alloc();
            _chunks.push_back(_cursor);
            _left = chunkSize;
        }
        char *block = _cursor;
        _cursor += blockSize;
        _left -= blockSize;
        storeClass(block, sizeClass);
        return block + header;
    }

    void release(void *pointer)
    {
        if (!pointer)
            return;
        char *block = static_cast<char *>(pointer) - header;
        int sizeClass;
        std::memcpy(&sizeClass, block, sizeof sizeClass);
        if (sizeClass == largeClass) {
            _large.erase(block);
            std::free(block);
            return;
        }
        *static_cast<void **>(pointer) = _free[sizeClass];
        _free[sizeClass] = pointer;
    }

    static void *allocateFor(void *self, std::size_t size)
    {
        return static_cast<ParserMemory *>(self)->allocate(size);
    }
    static void releaseFor(void *self, void *pointer) { static_cast<ParserMemory *>(self)->release(pointer); }

private:
    // Chunks kept on each thread for its next parse (up to 16 MiB), so their
    // pages stay mapped: touching fresh pages costs more than reading small mail.
    class SpareChunks
    {
    public:
        SpareChunks() { spareChunksAlive = true; }
        ~SpareChunks()
        {
            spareChunksAlive = false;
            for (char *chunk : _chunks)
                std::free(chunk);
        }
        char *take()
        {
            if (_chunks.empty())
                return nullptr;
            char *chunk = _chunks.back();
            _chunks.pop_back();
            return chunk;
        }
        void give(char *chunk)
        {
            if (_chunks.size() < 16)
                _chunks.push_back(chunk);
            else
                std::free(chunk);
        }

    private:
        std::vector<char *> _chunks;
    };
    static inline thread_local bool spareChunksAlive = false;
    static SpareChunks &spareChunks()
    {
        thread_local SpareChunks spare;
        return spare;
    }

    static constexpr std::size_t header = 16; // keeps blocks 16-byte aligned
    static constexpr int minSmall = 32;
    static constexpr int classes = 12; // 32 bytes .. 64 KiB
    static constexpr std::size_t maxSmall = std::size_t(minSmall) << (classes - 1);
    static constexpr std::size_t chunkSize = std::size_t(1) << 20;
    static constexpr int largeClass = -1;

    static void storeClass(char *block, int sizeClass) { std::memcpy(block, &sizeClass, sizeof sizeClass); }

    std::vector<char *> _chunks;
    std::unordered_set<void *> _large;
    char *_cursor = nullptr;
    std::size_t _left = 0;
    std::array<void *, classes> _free {};
};

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool equalsAsciiCaseless(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// Whether an attribute name reads back as itself: the tokenizer ends a name at
// white space, '/', '>' or (after its first character) '='.
bool isSerialisableAttributeName(std::string_view name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>' || c == '\0'
            || (c == '=' && i > 0))
            return false;
    }
    return true;
}

template <std::size_t N> bool isOneOf(std::string_view name, const std::array<std::string_view, N> &names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// HTML elements that never have content; the serialiser writes no end tag.
constexpr std::array<std::string_view, 18> voidElements { "area", "base", "basefont", "bgsound", "br", "col",
    "embed", "frame", "hr", "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr" };

// HTML elements whose text the tokenizer reads raw, so it is written raw.
// (noscript is parsed as markup: mail is shown with scripting off.)
constexpr std::array<std::string_view, 7> rawTextElements { "style", "script", "xmp", "iframe", "noembed",
    "noframes", "plaintext" };

// ---- Nesting guard ----------------------------------------------------------

// Tag-level reading of the input that follows how the HTML tree builder nests
// elements closely enough to bound the nesting depth, and the cost of end tags
// that close nothing. It only drops tags when a limit is reached, which
// well-formed mail never does; the cleaning runs on the parser's real tree of
// whatever remains, so the guard does not have to be exact. Every step is O(1)
// (open elements are indexed by name), so the guard itself is linear.
// It also bounds the list of active formatting elements (see below), and
// drops the text of style and iframe elements, which the cleaning removes
// whole, to spare the parser reading it.
class NestingGuard
{
public:
    NestingGuard(std::string_view input, bool applyLimits, bool shortenText)
        : _in(input)
        , _applyLimits(applyLimits)
        , _shortenText(applyLimits && shortenText && !mayHoldPlaceholders(input))
        , _open(GUMBO_TAG_LAST)
    {
    }

    // The text runs replaced by placeholders, by number (see shortenTextRun).
    const std::vector<std::string_view> &placeholderTexts() const { return _placeholderTexts; }

    // Whether tags were dropped for the limits (not only style text).
    bool limited() const { return _limited; }

    // The input, or a copy without the tags over the limits (and style text).
    std::string_view run(std::string &storage)
    {
        const std::size_t n = _in.size();
        std::size_t i = 0;
        while (i < n) {
            // Between constructs the tokenizer is in its data state: text.
            const void *found = std::memchr(_in.data() + i, '<', n - i);
            const std::size_t textEnd
                = found ? std::size_t(static_cast<const char *>(found) - _in.data()) : n;
            shortenTextRun(i, textEnd);
            if (!found)
                break;
            i = markup(textEnd);
            if (_stop)
                break;
        }
        if (!_changed)
            return _in;
        _out.append(_in.substr(_copied));
        storage = std::move(_out);
        return storage;
    }

private:
    enum class Ns : std::uint8_t
    {
        Html,
        Svg,
        MathMl
    };
    struct Entry
    {
        int name; // a GumboTag, or an id past them for other names
        Ns ns;
        bool htmlInside; // an integration point: its content is HTML again
    };

    // ---- Text placeholders ----
    //
    // The parser costs far more per character of text than per character of
    // markup (each character is a token of its own for the tree builder). A
    // run of text that the parser passes through unchanged is therefore
    // handed to it as a short placeholder, and the copy out of the parser's
    // tree puts the text back. The tree builder only tells white space from
    // other characters, so a run that starts and ends with other characters
    // builds the same tree as its placeholder (which is three of them).
    // Placeholders are U+E000 and two digits in U+E400..U+E7FF; input that
    // could make these characters itself is read whole.

    static constexpr std::size_t minPlaceholderText = 16; // a placeholder is 9 bytes
    static constexpr std::size_t maxPlaceholders = std::size_t(1) << 20;

    // Whether the input holds characters of U+E000..U+EFFF raw (lead byte
    // 0xEE) or may produce those of the placeholders as a numeric reference.
    static bool mayHoldPlaceholders(std::string_view input)
    {
        if (std::memchr(input.data(), 0xEE, input.size()))
            return true;
        for (std::size_t at = input.find("&#"); at != std::string_view::npos; at = input.find("&#", at + 2)) {
            std::size_t i = at + 2;
            const bool hex = i < input.size() && (input[i] == 'x' || input[i] == 'X');
            if (hex)
                ++i;
            std::uint32_t value = 0;
            for (; i < input.size(); ++i) {
                const char c = input[i];
                int digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    break;
                value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + std::uint32_t(digit), 0x110000);
            }
            if (value >= 0xE000 && value <= 0xE7FF)
                return true;
        }
        return false;
    }

    // Length of the character at i when the tokenizer and the tree builder
    // pass it through as it is, else 0: no "&", "<", NUL, CR, other controls
    // than tab, line feed and form feed, noncharacters, byte order mark or
    // malformed UTF-8.
    std::size_t plainCharacterAt(std::size_t i, std::size_t end) const
    {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(_in[k]); };
        const unsigned c = byte(i);
        if (c < 0x80)
            return (c >= 0x20 && c != '&' && c != '<' && c != 0x7F) || c == '\t' || c == '\n' || c == '\f'
                ? 1
                : 0;
        const auto continuation = [&](std::size_t k) { return k < end && (byte(k) & 0xC0) == 0x80; };
        if (c < 0xC2)
            return 0;
        if (c < 0xE0) {
            if (!continuation(i + 1))
                return 0;
            return byte(i + 1) >= 0xA0 || c > 0xC2 ? 2 : 0; // not U+0080..U+009F
        }
        if (c < 0xF0) {
            if (!continuation(i + 1) || !continuation(i + 2))
                return 0;
            const char32_t cp
                = char32_t(c & 0x0F) << 12 | char32_t(byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || cp >= 0xFFFE
                || cp == 0xFEFF)
                return 0;
            return 3;
        }
        if (c < 0xF5) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return 0;
            const char32_t cp = char32_t(c & 0x07) << 18 | char32_t(byte(i + 1) & 0x3F) << 12
                | char32_t(byte(i + 2) & 0x3F) << 6 | (byte(i + 3) & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF || (cp & 0xFFFE) == 0xFFFE)
                return 0;
            return 4;
        }
        return 0;
    }

    // Replaces the plain runs of the text [from, to) (read in the data state)
    // by placeholders, white space at their ends left in place.
    void shortenTextRun(std::size_t from, std::size_t to)
    {
        if (!_shortenText || !_modelIsExact || to - from < minPlaceholderText)
            return;
        std::size_t i = from;
        while (i < to) {
            const std::size_t start = i;
            while (i < to) {
                const std::size_t length = plainCharacterAt(i, to);
                if (!length)
                    break;
                i += length;
            }
            std::size_t first = start;
            std::size_t last = i;
            while (first < last && isSpace(_in[first]))
                ++first;
            while (last > first && isSpace(_in[last - 1]))
                --last;
            if (last - first >= minPlaceholderText && _placeholderTexts.size() < maxPlaceholders) {
                drop(first, last, false);
                const std::size_t number = _placeholderTexts.size();
                _placeholderTexts.push_back(_in.substr(first, last - first));
                const auto digit = [&](std::size_t value) {
                    const char32_t cp = 0xE400 + char32_t(value);
                    _out.push_back(char(0xEE));
                    _out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                    _out.push_back(char(0x80 | (cp & 0x3F)));
                };
                _out.append("\xEE\x80\x80");
                digit(number >> 10);
                digit(number & 0x3FF);
            }
            if (i < to && _in[i] == '&') {
                // A character reference reads on through letters, digits, "#"
                // and a ";": none of that may go into a placeholder.
                ++i;
                while (i < to && (isAsciiAlpha(_in[i]) || (_in[i] >= '0' && _in[i] <= '9') || _in[i] == '#'))
                    ++i;
                if (i < to && _in[i] == ';')
                    ++i;
            } else if (i < to) {
                ++i; // past (a byte of) a character that stays
            }
        }
    }

    static constexpr std::size_t unmatchedEndTagDepth = 32;
    static constexpr int maxAttributes = 512;

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

    // Scope boundaries of the tree builder's "in scope" checks (HTML elements).
    static bool isBoundary(int name)
    {
        switch (name) {
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_TEMPLATE:
            return true;
        default:
            return false;
        }
    }

    // Scope boundaries among SVG and MathML elements: the integration points,
    // and MathML annotation-xml whatever it holds.
    static bool isForeignBoundary(const Entry &entry)
    {
        return entry.htmlInside || (entry.ns == Ns::MathMl && entry.name == GUMBO_TAG_ANNOTATION_XML);
    }

    // The id of the current tag name (lower case): the parser's own tag
    // number for the names it knows, a number of ours for the others.
    int nameId(bool create)
    {
        const GumboTag tag = gumbo_tagn_enum(_name.data(), unsigned(_name.size()));
        if (tag != GUMBO_TAG_UNKNOWN)
            return int(tag);
        const auto found = _otherNames.find(_name);
        if (found != _otherNames.end())
            return found->second;
        if (!create)
            return -1;
        const int id = int(_open.size());
        _otherNames.emplace(_name, id);
        _open.emplace_back();
        return id;
    }

    void drop(std::size_t from, std::size_t to, bool forLimit = true)
    {
        _limited |= forLimit;
        if (!_changed) {
            _changed = true;
            _out.reserve(_in.size());
        }
        _out.append(_in.substr(_copied, from - _copied));
        _copied = to;
        // A "<" the tokenizer read as text (it came before another "<") would
        // join what follows the dropped span ("<<td>x>" would become the tag
        // "<x>", "<<td>!--" a comment): written as a reference, it reads as
        // the same character and starts nothing.
        if (!_out.empty() && _out.back() == '<') {
            _out.pop_back();
            _out.append("&lt;");
        }
    }

    bool inForeign() const
    {
        return !_stack.empty() && _stack.back().ns != Ns::Html && !_stack.back().htmlInside;
    }

    // Stack index of the nearest open element with this name, or -1.
    long nearest(int name) const
    {
        return _open[std::size_t(name)].empty() ? -1 : _open[std::size_t(name)].back();
    }

    // The nearest open element with this name when no scope boundary (nor one
    // of the extra boundaries) is nearer; else -1.
    long findOpen(int name, std::initializer_list<int> extraBoundaries = {}) const
    {
        const long at = nearest(name);
        if (at < 0)
            return -1;
        long boundary = _boundaries.empty() ? -1 : _boundaries.back();
        for (int extra : extraBoundaries)
            boundary = std::max(boundary, nearest(extra));
        if (at < boundary) // (equal: the element is itself the nearest boundary)
            return -1;
        // The SVG and MathML elements that bound scopes hide every element
        // below them from tags read as HTML (they are never HTML elements
        // themselves). Without this, "<p>" in a foreignObject would close an
        // SVG "p" further out here, and the model would leave the SVG element
        // while the parser is still inside it.
        return _foreignBoundaries.empty() || at > _foreignBoundaries.back() ? at : -1;
    }

    // A new cell, row or row group closes the open cell of the same table
    // (cells are scope boundaries themselves, so a nearer table hides them).
    void closeCell() { popTo(std::max(findOpen(GUMBO_TAG_TD), findOpen(GUMBO_TAG_TH))); }

    void popTo(long k)
    {
        if (k < 0)
            return;
        while (long(_stack.size()) > k)
            pop();
    }

    void pop()
    {
        const Entry &entry = _stack.back();
        _open[std::size_t(entry.name)].pop_back();
        if (entry.ns == Ns::Html && isBoundary(entry.name))
            _boundaries.pop_back();
        if (isForeignBoundary(entry))
            _foreignBoundaries.pop_back();
        if (entry.ns == Ns::Html && isMarker(entry.name)) {
            // Closing a cell (or the like) clears the formatting list to its marker.
            while (!_formatting.empty() && _formatting.back().name != marker)
                _formatting.pop_back();
            if (!_formatting.empty())
                _formatting.pop_back();
        }
        _stack.pop_back();
    }

    // ---- The list of active formatting elements ----
    //
    // The tree builder re-opens every listed formatting element that is no
    // longer open wherever text or a tag follows, so markup that leaves many
    // distinct ones open makes the tree grow with the square of the input.
    // The list keeps at most three of each identical element; beyond
    // maxFormatting listed ones (since the last cell, caption, object, ...),
    // formatting start tags are dropped.

    static constexpr int marker = -1;
    static constexpr std::size_t maxFormatting = 24;
    struct FormattingEntry
    {
        int name; // or marker
        std::size_t attributes; // hash of the attribute text
    };

    static bool isFormatting(int name)
    {
        switch (name) {
        case GUMBO_TAG_A:
        case GUMBO_TAG_B:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_FONT:
        case GUMBO_TAG_I:
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_S:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_U:
            return true;
        default:
            return false;
        }
    }

    static bool isMarker(int name)
    {
        switch (name) {
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_TEMPLATE:
            return true;
        default:
            return false;
        }
    }

    // Index of the first entry after the last marker.
    std::size_t formattingScopeStart() const
    {
        std::size_t k = _formatting.size();
        while (k > 0 && _formatting[k - 1].name != marker)
            --k;
        return k;
    }

    // Removes the last listed element with this name (since the last marker).
    void forgetFormatting(int name)
    {
        for (std::size_t k = _formatting.size(); k > formattingScopeStart(); --k) {
            if (_formatting[k - 1].name == name) {
                _formatting.erase(_formatting.begin() + long(k - 1));
                return;
            }
        }
    }

    std::size_t formattingStartTag(std::size_t start, std::size_t end, int name)
    {
        if (name == GUMBO_TAG_A || name == GUMBO_TAG_NOBR)
            forgetFormatting(name); // the open one is closed first
        if (_stack.size() >= std::size_t(HtmlFragment::maxNestingDepth) && _applyLimits)
            return push(start, end, name, Ns::Html, false); // dropped there
        const std::size_t attributes = std::hash<std::string_view>()(_attributesText);
        const std::size_t scope = formattingScopeStart();
        std::size_t same = 0;
        std::size_t earliest = _formatting.size();
        for (std::size_t k = scope; k < _formatting.size(); ++k) {
            if (_formatting[k].name == name && _formatting[k].attributes == attributes && same++ == 0)
                earliest = k;
        }
        if (same >= 3)
            _formatting.erase(_formatting.begin() + long(earliest));
        if (_formatting.size() - scope >= maxFormatting && _applyLimits) {
            drop(start, end);
            return end;
        }
        _formatting.push_back(FormattingEntry { name, attributes });
        return push(start, end, name, Ns::Html, false);
    }

    std::size_t skipToGreaterThan(std::size_t i) const
    {
        const std::size_t gt = _in.find('>', i);
        return gt == std::string_view::npos ? _in.size() : gt + 1;
    }

    // Reads one construct starting at '<'; returns the position after it.
    std::size_t markup(std::size_t i)
    {
        const std::size_t n = _in.size();
        if (i + 1 >= n)
            return n;
        const char c = _in[i + 1];
        if (isAsciiAlpha(c))
            return tag(i, false);
        if (c == '/') {
            if (i + 2 < n && isAsciiAlpha(_in[i + 2]))
                return tag(i, true);
            if (i + 2 < n && _in[i + 2] == '>') {
                // "</>" stands for nothing. After one in SVG or MathML the
                // parser loses the end tag right behind it, and its open
                // elements part from the ones followed here, which can end
                // the program: it never reaches the parser.
                drop(i, i + 3, false);
                return i + 3;
            }
            return skipToGreaterThan(i + 2);
        }
        if (c == '!') {
            if (_in.compare(i + 2, 2, "--") == 0) {
                std::size_t end = _in.find("-->", i + 2);
                end = end == std::string_view::npos ? n : end + 3;
                // "--!>" also ends a comment; look for it only before "-->".
                if (end > i + 4) {
                    const std::size_t bang = _in.substr(i + 4, end - (i + 4)).find("--!>");
                    if (bang != std::string_view::npos)
                        end = i + 4 + bang + 4;
                }
                return end;
            }
            if (inForeign() && _in.compare(i + 2, 7, "[CDATA[") == 0) {
                const std::size_t end = _in.find("]]>", i + 9);
                return end == std::string_view::npos ? n : end + 3;
            }
            return skipToGreaterThan(i + 2);
        }
        if (c == '?')
            return skipToGreaterThan(i + 2);
        return i + 1;
    }

    std::size_t tag(std::size_t start, bool endTag)
    {
        const std::size_t n = _in.size();
        std::size_t i = start + (endTag ? 2 : 1);
        _name.clear();
        while (i < n && !isSpace(_in[i]) && _in[i] != '/' && _in[i] != '>')
            _name.push_back(asciiLower(_in[i++]));
        // Attributes, read like the tokenizer does, so a quoted ">" stays inside.
        const std::size_t attributesStart = i;
        bool selfClosing = false;
        bool encodingIsHtml = false;
        int attributes = 0;
        std::size_t attributesCut = std::string_view::npos;
        while (true) {
            while (i < n && (isSpace(_in[i]) || _in[i] == '/')) {
                selfClosing = _in[i] == '/';
                ++i;
            }
            if (i >= n) {
                _stop = true; // the parser drops a tag cut off by the end of the input
                return n;
            }
            if (_in[i] == '>') {
                ++i;
                break;
            }
            selfClosing = false;
            if (++attributes == maxAttributes + 1)
                attributesCut = i;
            const std::size_t nameStart = i;
            ++i; // the name's first character may be '='
            while (i < n && !isSpace(_in[i]) && _in[i] != '/' && _in[i] != '>' && _in[i] != '=')
                ++i;
            const std::string_view attributeName = _in.substr(nameStart, i - nameStart);
            std::string_view value;
            std::size_t j = i;
            while (j < n && isSpace(_in[j]))
                ++j;
            if (j < n && _in[j] == '=') {
                ++j;
                while (j < n && isSpace(_in[j]))
                    ++j;
                if (j < n && (_in[j] == '"' || _in[j] == '\'')) {
                    const std::size_t close = _in.find(_in[j], j + 1);
                    if (close == std::string_view::npos) {
                        _stop = true;
                        return n;
                    }
                    value = _in.substr(j + 1, close - j - 1);
                    i = close + 1;
                } else {
                    const std::size_t valueStart = j;
                    while (j < n && !isSpace(_in[j]) && _in[j] != '>')
                        ++j;
                    value = _in.substr(valueStart, j - valueStart);
                    i = j;
                }
            }
            // Whether MathML annotation-xml holds HTML.
            if (_name == "annotation-xml" && equalsAsciiCaseless(attributeName, "encoding"))
                encodingIsHtml = equalsAsciiCaseless(value, "text/html")
                    || equalsAsciiCaseless(value, "application/xhtml+xml");
        }
        const std::size_t end = i;
        _attributesText = _in.substr(attributesStart, end - 1 - attributesStart);
        if (attributesCut != std::string_view::npos && _applyLimits && !endTag) {
            // Hundreds of attributes on one tag are hostile: the parser checks
            // each new attribute against all earlier ones of the tag.
            drop(attributesCut, end - 1);
        }
        switch (gumbo_tagn_enum(_name.data(), unsigned(_name.size()))) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_FRAMESET:
            // In a fragment these tags stand for nothing (the tree builder
            // ignores them in HTML content), and the parser can fail an
            // internal check on a "</body>" after it made a body element of
            // its own in odd markup, ending the program: they never reach it.
            drop(start, end, false);
            return end;
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_TEMPLATE:
            // Inside SVG or MathML (their HTML islands included) the parser
            // can fail internal checks, ending the program, when these switch
            // its insertion mode; there they only lay out text, which stays.
            if (nearest(GUMBO_TAG_SVG) >= 0 || nearest(GUMBO_TAG_MATH) >= 0) {
                drop(start, end, false);
                return end;
            }
            break;
        default:
            break;
        }
        // In SVG and MathML the parser matches an end tag to an open element
        // by the raw text of both: the whole end tag between "</" and ">",
        // and the start tag's up to a blank or "/" (where U+000B counts as
        // a blank, unlike for the name itself). Where the two readings part,
        // its open elements part from the ones followed here, which can end
        // the program.
        if (_name.find('\v') != std::string::npos && inForeign()) {
            drop(start, end, false);
            return end;
        }
        if (!endTag)
            return startTagSeen(start, end, selfClosing, encodingIsHtml);
        const std::size_t after = endTagSeen(start, end);
        // An end tag's blanks and attributes mean nothing: a kept end tag
        // reaches the parser as its name alone.
        const std::size_t nameEnd = start + 2 + _name.size();
        if (_copied <= start && nameEnd < end - 1)
            drop(nameEnd, end - 1, false);
        return after;
    }

    std::size_t startTagSeen(std::size_t start, std::size_t end, bool selfClosing, bool encodingIsHtml)
    {
        const int name = nameId(true);
        if (name == GUMBO_TAG_SVG || name == GUMBO_TAG_MATH || name == GUMBO_TAG_SELECT)
            _modelIsExact = false;
        // Inside a select the tree builder ignores most tags (style and title
        // then start no raw text); a few close the select first.
        if (!inForeign() && nearest(GUMBO_TAG_SELECT) > nearest(GUMBO_TAG_TEMPLATE)) {
            switch (name) {
            case GUMBO_TAG_OPTION:
            case GUMBO_TAG_OPTGROUP:
            case GUMBO_TAG_SCRIPT:
            case GUMBO_TAG_TEMPLATE:
                break;
            case GUMBO_TAG_SELECT:
                popTo(nearest(GUMBO_TAG_SELECT));
                return end;
            case GUMBO_TAG_INPUT:
            case GUMBO_TAG_KEYGEN:
            case GUMBO_TAG_TEXTAREA:
                popTo(nearest(GUMBO_TAG_SELECT));
                break;
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                // Only a select inside a table gives way to table parts.
                if (nearest(GUMBO_TAG_TABLE) <= nearest(GUMBO_TAG_TEMPLATE))
                    return end;
                popTo(nearest(GUMBO_TAG_SELECT));
                break;
            default:
                return end;
            }
        }
        // In foreign content every start tag makes a foreign element: when
        // parsing a fragment, the parser does not let HTML tags break out of
        // SVG or MathML (they do in a whole document).
        Ns ns = Ns::Html;
        if (inForeign())
            ns = _stack.back().ns;
        else if (name == GUMBO_TAG_SVG)
            ns = Ns::Svg;
        else if (name == GUMBO_TAG_MATH)
            ns = Ns::MathMl;
        if (ns != Ns::Html) {
            if (selfClosing)
                return end;
            const bool htmlInside = ns == Ns::Svg
                ? (name == GUMBO_TAG_FOREIGNOBJECT || name == GUMBO_TAG_DESC || name == GUMBO_TAG_TITLE)
                : (name == GUMBO_TAG_MI || name == GUMBO_TAG_MO || name == GUMBO_TAG_MN
                    || name == GUMBO_TAG_MS || name == GUMBO_TAG_MTEXT
                    || (name == GUMBO_TAG_ANNOTATION_XML && encodingIsHtml));
            return push(start, end, name, ns, htmlInside);
        }

        // HTML elements; the tree builder closes some open elements first.
        switch (name) {
        // Void elements, and those a fragment's tree builder ignores.
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_IMAGE:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_WBR:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_FRAMESET:
            if (name == GUMBO_TAG_HR)
                popTo(findOpen(GUMBO_TAG_P, { GUMBO_TAG_BUTTON }));
            return end;
        // Those that close an open paragraph.
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_P:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_XMP:
            popTo(findOpen(GUMBO_TAG_P, { GUMBO_TAG_BUTTON }));
            break;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            popTo(findOpen(GUMBO_TAG_P, { GUMBO_TAG_BUTTON }));
            if (!_stack.empty() && _stack.back().name >= GUMBO_TAG_H1 && _stack.back().name <= GUMBO_TAG_H6)
                pop();
            break;
        case GUMBO_TAG_LI:
            popTo(findOpen(GUMBO_TAG_P, { GUMBO_TAG_BUTTON }));
            popTo(findOpen(GUMBO_TAG_LI, { GUMBO_TAG_UL, GUMBO_TAG_OL }));
            break;
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT:
            popTo(findOpen(GUMBO_TAG_P, { GUMBO_TAG_BUTTON }));
            popTo(
                std::max(findOpen(GUMBO_TAG_DD, { GUMBO_TAG_DL }), findOpen(GUMBO_TAG_DT, { GUMBO_TAG_DL })));
            break;
        case GUMBO_TAG_A:
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_SELECT:
            popTo(findOpen(name));
            break;
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
            if (!_stack.empty() && _stack.back().name == GUMBO_TAG_OPTION)
                pop();
            break;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            closeCell();
            break;
        case GUMBO_TAG_TR:
            closeCell();
            popTo(findOpen(GUMBO_TAG_TR, { GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT }));
            break;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            closeCell();
            popTo(findOpen(GUMBO_TAG_TR, { GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT }));
            popTo(std::max(
                { findOpen(GUMBO_TAG_TBODY), findOpen(GUMBO_TAG_THEAD), findOpen(GUMBO_TAG_TFOOT) }));
            break;
        default:
            break;
        }

        if (isFormatting(name))
            return formattingStartTag(start, end, name);
        if (isMarker(name) && (_stack.size() < std::size_t(HtmlFragment::maxNestingDepth) || !_applyLimits))
            _formatting.push_back(FormattingEntry { marker, 0 });

        switch (name) {
        // Their content is text up to their own end tag; they never nest.
        case GUMBO_TAG_PLAINTEXT:
            _stop = true;
            return _in.size();
        case GUMBO_TAG_SCRIPT:
            return skipScriptData(end);
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_IFRAME: {
            // Removed whole by the cleaning, and read by the plain raw-text
            // rule (no escapes as in scripts), so the parser need not read
            // their text: mail often carries large style sheets. (Only while
            // the reading is exact: foreign content and selects change which
            // text is raw in ways the model only approximates.)
            const std::size_t contentEnd = skipRawText(end);
            if (contentEnd > end && _modelIsExact && _applyLimits)
                drop(end, contentEnd, false);
            return contentEnd;
        }
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
            return skipRawText(end);
        default:
            return push(start, end, name, Ns::Html, false);
        }
    }

    std::size_t push(std::size_t start, std::size_t end, int name, Ns ns, bool htmlInside)
    {
        if (_stack.size() >= std::size_t(HtmlFragment::maxNestingDepth) && _applyLimits) {
            drop(start, end);
            return end;
        }
        _open[std::size_t(name)].push_back(long(_stack.size()));
        if (ns == Ns::Html && isBoundary(name))
            _boundaries.push_back(long(_stack.size()));
        const Entry entry { name, ns, htmlInside };
        if (isForeignBoundary(entry))
            _foreignBoundaries.push_back(long(_stack.size()));
        _stack.push_back(entry);
        return end;
    }

    // The end of raw text: its element's end tag (the current name).
    std::size_t skipRawText(std::size_t i)
    {
        const std::size_t n = _in.size();
        while (true) {
            const std::size_t lt = _in.find("</", i);
            if (lt == std::string_view::npos)
                return n;
            const std::size_t after = lt + 2 + _name.size();
            if (after <= n && equalsAsciiCaseless(_in.substr(lt + 2, _name.size()), _name)
                && (after == n || isSpace(_in[after]) || _in[after] == '/' || _in[after] == '>'))
                return lt; // the end tag is read next; it closes nothing in the model
            i = lt + 2;
        }
    }

    // Whether "script" (any case) followed by white space, '/' or '>' is at i.
    bool scriptNameAt(std::size_t i) const
    {
        const std::size_t after = i + 6;
        return after < _in.size() && equalsAsciiCaseless(_in.substr(i, 6), "script")
            && (isSpace(_in[after]) || _in[after] == '/' || _in[after] == '>');
    }

    // The end of a script's text: its "</script" as the tokenizer finds it,
    // with the escaped ("<!--") and double-escaped ("<!--<script>") states.
    std::size_t skipScriptData(std::size_t i)
    {
        enum
        {
            Data,
            Escaped,
            DoubleEscaped
        } state
            = Data;
        int dashes = 0; // consecutive '-' in the escaped states
        const std::size_t n = _in.size();
        for (; i < n; ++i) {
            const char c = _in[i];
            if (state == Data) {
                if (c != '<')
                    continue;
                if (i + 1 < n && _in[i + 1] == '/' && scriptNameAt(i + 2))
                    return i;
                if (_in.compare(i + 1, 3, "!--") == 0) {
                    state = Escaped;
                    dashes = 2;
                    i += 3;
                }
                continue;
            }
            if (c == '-') {
                ++dashes;
                continue;
            }
            if (c == '>' && dashes >= 2) {
                state = Data;
            } else if (c == '<') {
                if (state == Escaped) {
                    if (i + 1 < n && _in[i + 1] == '/' && scriptNameAt(i + 2))
                        return i;
                    if (scriptNameAt(i + 1))
                        state = DoubleEscaped;
                } else if (i + 1 < n && _in[i + 1] == '/' && scriptNameAt(i + 2)) {
                    state = Escaped;
                }
            }
            dashes = 0;
        }
        return n;
    }

    std::size_t endTagSeen(std::size_t start, std::size_t end)
    {
        const int name = nameId(false);
        // Inside a select only its own end tags count (and, in a table, those
        // of table parts).
        if (!inForeign() && nearest(GUMBO_TAG_SELECT) > nearest(GUMBO_TAG_TEMPLATE)) {
            switch (name) {
            case GUMBO_TAG_SELECT:
            case GUMBO_TAG_OPTION:
            case GUMBO_TAG_OPTGROUP:
                break;
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                if (nearest(GUMBO_TAG_TABLE) <= nearest(GUMBO_TAG_TEMPLATE) || nearest(name) < 0)
                    return end;
                popTo(nearest(GUMBO_TAG_SELECT));
                break;
            default:
                return end;
            }
        }
        // Under an SVG or MathML element (an integration point included), an
        // end tag closes the nearest foreign element of its name above the
        // nearest HTML element; when none has it, the tag is read as HTML
        // from there (where the foreign elements bound the scopes). Reading
        // it as HTML all the way down would let "</p>" in a foreignObject
        // close a paragraph outside the SVG while the parser stays inside.
        if (!_stack.empty() && _stack.back().ns != Ns::Html) {
            for (long k = long(_stack.size()) - 1; k >= 0; --k) {
                if (_stack[std::size_t(k)].name == name) {
                    popTo(k);
                    return end;
                }
                if (k == 0 || _stack[std::size_t(k - 1)].ns == Ns::Html)
                    break;
            }
        }
        if (name == GUMBO_TAG_BR)
            return end; // creates an element
        if (name == GUMBO_TAG_P) {
            // Closes the paragraph in button scope, or creates an empty one.
            popTo(findOpen(GUMBO_TAG_P, { GUMBO_TAG_BUTTON }));
            return end;
        }
        if (name >= 0 && isFormatting(name))
            forgetFormatting(name);
        long match = -1;
        switch (name) {
        case -1:
            break;
        // Table parts close in table scope: only a table (or template) hides them.
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION: {
            const long at = nearest(name);
            const long boundary = std::max(
                name == GUMBO_TAG_TABLE ? -1 : nearest(GUMBO_TAG_TABLE), nearest(GUMBO_TAG_TEMPLATE));
            match = at > boundary ? at : -1;
            break;
        }
        default:
            match = findOpen(name);
            break;
        }
        if (match >= 0) {
            popTo(match);
        } else if (_stack.size() >= unmatchedEndTagDepth && _applyLimits) {
            // An end tag that closes nothing costs the parser a walk over the
            // open elements; deep in the tree, hostile input repeats it.
            drop(start, end);
        }
        return end;
    }

    std::string_view _in;
    bool _applyLimits;
    bool _shortenText;
    std::vector<std::string_view> _placeholderTexts;
    std::string _out;
    std::size_t _copied = 0;
    bool _changed = false;
    bool _limited = false;
    bool _stop = false;
    std::string _name;
    std::vector<Entry> _stack;
    std::vector<std::vector<long>> _open; // per name: stack indices where it is open
    std::vector<long> _boundaries; // stack indices of open scope boundaries
    std::vector<long> _foreignBoundaries; // the same for SVG and MathML ones
    std::unordered_map<std::string, int> _otherNames;
    std::string_view _attributesText; // of the current tag
    // Until foreign content or a select appears, the reading above follows the
    // tokenizer exactly (which text is raw); only then may text be dropped
    // without a limit being reached.
    bool _modelIsExact = true;
    std::vector<FormattingEntry> _formatting;
};

} // namespace

// ---- The fragment -----------------------------------------------------------

struct HtmlFragment::Storage
{
    ParserMemory parserMemory;
    std::deque<std::string> texts; // names and values made after parsing
};

HtmlFragment::HtmlFragment()
    : _storage(std::make_unique<Storage>())
{
    _nodes.push_back(Node {});
}

HtmlFragment::~HtmlFragment() = default;
HtmlFragment::HtmlFragment(HtmlFragment &&) noexcept = default;
HtmlFragment &HtmlFragment::operator=(HtmlFragment &&) noexcept = default;

HtmlFragment::NodeId HtmlFragment::_append(NodeId parent, Node node)
{
    const NodeId id = NodeId(_nodes.size());
    node.parent = parent;
    node.previous = _nodes[parent].lastChild;
    if (node.previous != noNode)
        _nodes[node.previous].next = id;
    else
        _nodes[parent].firstChild = id;
    _nodes[parent].lastChild = id;
    _nodes.push_back(node);
    return id;
}

namespace {

// Whether the parser reads this code point as U+FFFD when it comes raw:
// controls other than white space, and noncharacters.
bool isReplacedOnInput(char32_t c)
{
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)
        || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// A name of source text as the tokenizer reads it: ASCII letters in lower
// case, NUL and the code points above as U+FFFD; with `stopAtTagEnd`, only up
// to white space, '/' or '>'. (The text is well-formed UTF-8.)
std::string tokenizerName(std::string_view source, bool stopAtTagEnd)
{
    std::string name;
    for (std::size_t i = 0; i < source.size();) {
        const auto c = static_cast<unsigned char>(source[i]);
        if (stopAtTagEnd && (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>'))
            break;
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        length = std::min(length, source.size() - i);
        char32_t codePoint = length == 1 ? c : c & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            codePoint = codePoint << 6 | (static_cast<unsigned char>(source[i + k]) & 0x3F);
        if (codePoint == 0 || isReplacedOnInput(codePoint))
            name += "\xEF\xBF\xBD";
        else if (length == 1)
            name.push_back(asciiLower(char(c)));
        else
            name.append(source.substr(i, length));
        i += length;
    }
    return name;
}

// The tag name of a start tag's source text as the tokenizer reads it.
std::string tagNameOf(std::string_view source)
{
    // The tokenizer ignores "</>" without ending the source text it keeps for
    // the next tag, so such text may lead the tag's own.
    while (source.starts_with("</>"))
        source.remove_prefix(3);
    if (source.starts_with('<'))
        source.remove_prefix(1);
    return tokenizerName(source, true);
}

std::string_view elementName(const GumboElement &element, std::deque<std::string> &texts,
    std::unordered_map<std::string, std::string_view> &names)
{
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace != GUMBO_NAMESPACE_SVG)
        return gumbo_normalized_tagname(element.tag);
    std::string lower = element.original_tag.data && element.original_tag.length
        ? tagNameOf(std::string_view(element.original_tag.data, element.original_tag.length))
        : std::string(gumbo_normalized_tagname(element.tag));
    if (lower.empty())
        lower = gumbo_normalized_tagname(element.tag);
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        const GumboStringPiece lowerPiece { lower.data(), lower.size() };
        if (const char *adjusted = gumbo_normalize_svg_tagname(&lowerPiece))
            return adjusted;
    }
    const auto known = names.find(lower);
    if (known != names.end())
        return known->second;
    const std::string_view stored = texts.emplace_back(lower);
    names.emplace(lower, stored);
    return stored;
}

HtmlFragment::Namespace namespaceOf(GumboNamespaceEnum ns)
{
    switch (ns) {
    case GUMBO_NAMESPACE_SVG:
        return HtmlFragment::Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
        return HtmlFragment::Namespace::MathMl;
    default:
        return HtmlFragment::Namespace::Html;
    }
}

HtmlFragment::AttributeNamespace attributeNamespaceOf(GumboAttributeNamespaceEnum ns)
{
    switch (ns) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
        return HtmlFragment::AttributeNamespace::XLink;
    case GUMBO_ATTR_NAMESPACE_XML:
        return HtmlFragment::AttributeNamespace::Xml;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        return HtmlFragment::AttributeNamespace::Xmlns;
    default:
        return HtmlFragment::AttributeNamespace::None;
    }
}

} // namespace

namespace {

// Writes text with the placeholders in it (see NestingGuard) replaced by the
// texts they stand for, marking those as used. False when a placeholder is
// malformed, unknown or used before.
bool restorePlaceholders(std::string_view text, const std::vector<std::string_view> &texts,
    std::vector<bool> &used, std::string &out)
{
    static constexpr std::string_view mark = "\xEE\x80\x80";
    const auto digit = [&](std::size_t at) -> int {
        if (at + 3 > text.size() || static_cast<unsigned char>(text[at]) != 0xEE)
            return -1;
        const auto b1 = static_cast<unsigned char>(text[at + 1]);
        const auto b2 = static_cast<unsigned char>(text[at + 2]);
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80)
            return -1;
        const int cp = 0xE000 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
        return cp >= 0xE400 && cp <= 0xE7FF ? cp - 0xE400 : -1;
    };
    out.reserve(text.size() * 4);
    std::size_t copied = 0;
    for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, copied)) {
        const int high = digit(at + 3);
        const int low = digit(at + 6);
        if (high < 0 || low < 0)
            return false;
        const std::size_t number = std::size_t(high) << 10 | std::size_t(low);
        if (number >= texts.size() || used[number])
            return false;
        used[number] = true;
        out.append(text.substr(copied, at - copied));
        out.append(texts[number]);
        copied = at + 9;
    }
    out.append(text.substr(copied));
    return true;
}

} // namespace

HtmlFragment HtmlFragment::parse(std::string_view utf8, Limits limits)
{
    // Only input built to look like the placeholders reads whole again.
    if (std::optional<HtmlFragment> fragment = _parse(utf8, limits, true))
        return std::move(*fragment);
    return std::move(*_parse(utf8, limits, false));
}

std::optional<HtmlFragment> HtmlFragment::_parse(std::string_view utf8, Limits limits, bool shortenText)
{
    HtmlFragment fragment;
    std::string guarded;
    NestingGuard guard(utf8, limits == Limits::Applied, shortenText);
    const std::string_view input = guard.run(guarded);
    const std::vector<std::string_view> &placeholderTexts = guard.placeholderTexts();
    std::vector<bool> placeholderUsed(placeholderTexts.size());
    fragment._limitsReached = guard.limited();

    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParserMemory::allocateFor;
    options.deallocator = &ParserMemory::releaseFor;
    options.userdata = &fragment._storage->parserMemory;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0; // errors are not used; recording them costs time
    options.stop_on_first_error = false;
    // The output lives in parserMemory and is released with it.
    const GumboOutput *output = gumbo_parse_with_options(&options, input.data(), input.size());

    fragment._nodes.reserve(input.size() / 24 + 16);
    std::unordered_map<std::string, std::string_view> names;

    // Pre-order copy with an explicit stack of (parser node, our parent).
    struct Pending
    {
        const GumboNode *source;
        NodeId parent;
    };
    std::vector<Pending> pending;
    const GumboVector &top = output->root->v.element.children;
    for (unsigned k = top.length; k-- > 0;)
        pending.push_back({ static_cast<const GumboNode *>(top.data[k]), fragment.root() });
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        const GumboNode *source = item.source;
        Node node;
        switch (source->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &element = source->v.element;
            node.kind = Kind::Element;
            node.ns = namespaceOf(element.tag_namespace);
            node.name = elementName(element, fragment._storage->texts, names);
            node.firstAttribute = std::uint32_t(fragment._attributes.size());
            node.attributeCount = element.attributes.length;
            for (unsigned a = 0; a < element.attributes.length; ++a) {
                const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[a]);
                std::string_view name = attribute->name;
                if (!isSerialisableAttributeName(name)) {
                    // The parser keeps a NUL in a name where the tokenizer reads
                    // U+FFFD (so the name ends early here): read it from the source.
                    const std::string fromSource = tokenizerName(
                        std::string_view(attribute->original_name.data, attribute->original_name.length), false);
                    name = isSerialisableAttributeName(fromSource)
                        ? std::string_view(fragment._storage->texts.emplace_back(fromSource))
                        : std::string_view();
                }
                fragment._attributes.push_back(Attribute {
                    name, attribute->value, attributeNamespaceOf(attribute->attr_namespace), name.empty() });
            }
            const NodeId id = fragment._append(item.parent, node);
            for (unsigned k = element.children.length; k-- > 0;)
                pending.push_back({ static_cast<const GumboNode *>(element.children.data[k]), id });
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            node.kind = Kind::Text;
            node.text = source->v.text.text;
            if (!placeholderTexts.empty() && node.text.find("\xEE\x80\x80") != std::string_view::npos) {
                std::string restored;
                if (!restorePlaceholders(node.text, placeholderTexts, placeholderUsed, restored))
                    return std::nullopt;
                node.text = fragment._storage->texts.emplace_back(std::move(restored));
            }
            fragment._append(item.parent, node);
            break;
        case GUMBO_NODE_COMMENT:
            node.kind = Kind::Comment;
            node.text = source->v.text.text;
            fragment._append(item.parent, node);
            break;
        case GUMBO_NODE_DOCUMENT:
            break;
        }
    }
    if (std::count(placeholderUsed.begin(), placeholderUsed.end(), true)
        != std::ptrdiff_t(placeholderTexts.size()))
        return std::nullopt; // a text went missing: not the tree of the input
    return fragment;
}

HtmlFragment::Attribute *HtmlFragment::attribute(NodeId element, std::string_view name, AttributeNamespace ns)
{
    for (Attribute *a = attributesBegin(element); a != attributesEnd(element); ++a) {
        if (!a->removed && a->ns == ns && a->name == name)
            return a;
    }
    return nullptr;
}

const HtmlFragment::Attribute *HtmlFragment::attribute(
    NodeId element, std::string_view name, AttributeNamespace ns) const
{
    return const_cast<HtmlFragment *>(this)->attribute(element, name, ns);
}

void HtmlFragment::setValue(Attribute &attribute, std::string value)
{
    attribute.value = _storage->texts.emplace_back(std::move(value));
}

void HtmlFragment::setAttribute(NodeId element, std::string_view name, std::string value)
{
    if (Attribute *present = attribute(element, name)) {
        setValue(*present, std::move(value));
        return;
    }
    // Move the element's attributes to the end of the array, where there is room.
    Node &node = _nodes[element];
    const std::uint32_t first = node.firstAttribute;
    const std::uint32_t count = node.attributeCount;
    if (first + count != _attributes.size()) {
        _attributes.reserve(_attributes.size() + count + 1);
        for (std::uint32_t k = 0; k < count; ++k)
            _attributes.push_back(_attributes[first + k]);
        node.firstAttribute = std::uint32_t(_attributes.size() - count);
    }
    const std::string_view storedName = _storage->texts.emplace_back(name);
    _attributes.push_back(Attribute {
        storedName, _storage->texts.emplace_back(std::move(value)), AttributeNamespace::None, false });
    ++node.attributeCount;
}

void HtmlFragment::remove(NodeId id)
{
    Node &node = _nodes[id];
    if (node.parent == noNode)
        return;
    Node &parent = _nodes[node.parent];
    if (node.previous != noNode)
        _nodes[node.previous].next = node.next;
    else
        parent.firstChild = node.next;
    if (node.next != noNode)
        _nodes[node.next].previous = node.previous;
    else
        parent.lastChild = node.previous;
    node.parent = node.previous = node.next = noNode;
}

HtmlFragment::NodeId HtmlFragment::nextSkippingChildren(NodeId id) const
{
    while (id != noNode && id != root()) {
        if (_nodes[id].next != noNode)
            return _nodes[id].next;
        id = _nodes[id].parent;
    }
    return noNode;
}

std::string HtmlFragment::qualifiedName(const Attribute &attribute)
{
    switch (attribute.ns) {
    case AttributeNamespace::XLink:
        return "xlink:" + std::string(attribute.name);
    case AttributeNamespace::Xml:
        return "xml:" + std::string(attribute.name);
    case AttributeNamespace::Xmlns:
        return attribute.name == "xmlns" ? std::string("xmlns") : "xmlns:" + std::string(attribute.name);
    case AttributeNamespace::None:
        break;
    }
    return std::string(attribute.name);
}

// ---- Serialisation ----------------------------------------------------------

namespace {

// Escapes "&", U+00A0, "<" and ">" (and '"' in attribute values), as the
// HTML serialisation does. Control characters (other than tab, line feed and
// form feed) and noncharacters are written as character references too: the
// parser keeps them when they come as references but reads them raw as U+FFFD
// (and a raw CR as a line feed), so this is how they read back as themselves.
void appendEscaped(std::string &out, std::string_view text, bool attributeMode)
{
    // Bytes that may start something to escape.
    static constexpr auto special = [] {
        std::array<bool, 256> table {};
        for (int c = 0; c < 0x20; ++c)
            table[std::size_t(c)] = c != '\t' && c != '\n' && c != '\f';
        for (int c :
            { int('&'), int('<'), int('>'), int('"'), 0x7F, 0xC2, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4 })
            table[std::size_t(c)] = true;
        return table;
    }();
    std::size_t plain = 0;
    const auto flush = [&](std::size_t upTo) { out.append(text.substr(plain, upTo - plain)); };
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        while (i < size && !special[static_cast<unsigned char>(text[i])])
            ++i;
        if (i == size)
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        const char *replacement = nullptr;
        std::size_t length = 1;
        char32_t reference = 0;
        switch (c) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            if (attributeMode)
                replacement = "&quot;";
            break;
        case 0xC2:
            if (i + 1 < text.size()) {
                const auto b1 = static_cast<unsigned char>(text[i + 1]);
                if (b1 == 0xA0) {
                    replacement = "&nbsp;";
                    length = 2;
                } else if (b1 == 0x81 || b1 == 0x8D || b1 == 0x8F || b1 == 0x90 || b1 == 0x9D) {
                    // The C1 controls a reference can name (the others read as
                    // Windows-1252 characters).
                    reference = b1;
                    length = 2;
                }
            }
            break;
        case 0xEF:
            // U+FDD0-U+FDEF and U+FFFE, U+FFFF.
            if (i + 2 < text.size()) {
                const auto b1 = static_cast<unsigned char>(text[i + 1]);
                const auto b2 = static_cast<unsigned char>(text[i + 2]);
                if ((b1 == 0xB7 && b2 >= 0x90 && b2 <= 0xAF) || (b1 == 0xBF && b2 >= 0xBE)) {
                    reference = 0xF000 | char32_t(b1 & 0x3F) << 6 | char32_t(b2 & 0x3F);
                    length = 3;
                }
            }
            break;
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF3:
        case 0xF4:
            // U+1FFFE, U+1FFFF, ... U+10FFFE, U+10FFFF.
            if (i + 3 < text.size()) {
                const char32_t codePoint = char32_t(c & 0x07) << 18
                    | char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 12
                    | char32_t(static_cast<unsigned char>(text[i + 2]) & 0x3F) << 6
                    | char32_t(static_cast<unsigned char>(text[i + 3]) & 0x3F);
                if ((codePoint & 0xFFFE) == 0xFFFE) {
                    reference = codePoint;
                    length = 4;
                }
            }
            break;
        default:
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f') || c == 0x7F)
                reference = c;
            break;
        }
        if (!replacement && !reference)
            continue;
        flush(i);
        if (replacement) {
            out.append(replacement);
        } else {
            char buffer[16];
            const int written = std::snprintf(buffer, sizeof buffer, "&#x%X;", unsigned(reference));
            out.append(buffer, std::size_t(written));
        }
        i += length - 1;
        plain = i + 1;
    }
    flush(text.size());
}

// Raw text may be written as is only when it cannot end its element early.
// At the end of the last text, "</xmp" is followed by our own "</xmp>": its
// '<' keeps it text.
bool rawTextIsSafe(std::string_view text, std::string_view element, bool last)
{
    if (element == "plaintext")
        return true;
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 2)) {
        const std::size_t after = at + 2 + element.size();
        if (after <= text.size() && equalsAsciiCaseless(text.substr(at + 2, element.size()), element)) {
            if (after == text.size()) {
                if (last)
                    continue;
                return false;
            }
            const char c = text[after];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>')
                return false;
        }
    }
    return true;
}

// A comment's data written between "<!--" and "-->" must not end the comment
// early (the parser never makes such data; this keeps the writer safe by
// itself). Data ending in "<!-" reads back with one more "-", which is harmless.
bool commentIsSafe(std::string_view data)
{
    return data.find("-->") == std::string_view::npos && data.find("--!>") == std::string_view::npos
        && !data.starts_with('>') && !data.starts_with("->");
}

} // namespace

std::string HtmlFragment::serialize() const
{
    std::string out;
    std::size_t estimate = 0;
    for (const Node &node : _nodes)
        estimate += node.text.size() + node.name.size() * 2 + 5;
    out.reserve(estimate + _attributes.size() * 8);

    const auto isVoid
        = [](const Node &node) { return node.ns == Namespace::Html && isOneOf(node.name, voidElements); };
    const auto closeElement = [&](const Node &node) {
        out.append("</");
        out.append(node.name);
        out.push_back('>');
    };

    NodeId id = _nodes[root()].firstChild;
    while (id != noNode) {
        const Node &node = _nodes[id];
        if (node.kind == Kind::Text) {
            const Node &parent = _nodes[node.parent];
            if (parent.kind == Kind::Element && parent.ns == Namespace::Html
                && isOneOf(parent.name, rawTextElements)
                && rawTextIsSafe(node.text, parent.name, node.next == noNode))
                out.append(node.text);
            else
                appendEscaped(out, node.text, false);
        } else if (node.kind == Kind::Comment) {
            if (commentIsSafe(node.text)) {
                out.append("<!--");
                out.append(node.text);
                out.append("-->");
            }
        } else if (node.kind == Kind::Element) {
            out.push_back('<');
            out.append(node.name);
            for (const Attribute *a = attributesBegin(id); a != attributesEnd(id); ++a) {
                if (a->removed || !isSerialisableAttributeName(a->name))
                    continue;
                out.push_back(' ');
                if (a->ns == AttributeNamespace::None)
                    out.append(a->name);
                else
                    out.append(qualifiedName(*a));
                out.append("=\"");
                appendEscaped(out, a->value, true);
                out.push_back('"');
            }
            out.push_back('>');
            if (!isVoid(node)) {
                if (node.ns == Namespace::Html
                    && (node.name == "pre" || node.name == "textarea" || node.name == "listing")
                    && node.firstChild != noNode && _nodes[node.firstChild].kind == Kind::Text
                    && _nodes[node.firstChild].text.starts_with('\n'))
                    out.push_back('\n'); // the parser drops one line feed right after the start tag
                if (node.firstChild != noNode) {
                    id = node.firstChild;
                    continue;
                }
                closeElement(node);
            }
        }
        // Next: the following sibling, closing every element we climb out of.
        while (id != noNode && _nodes[id].next == noNode) {
            id = _nodes[id].parent;
            if (id == root() || id == noNode) {
                id = noNode;
                break;
            }
            closeElement(_nodes[id]);
        }
        if (id != noNode)
            id = _nodes[id].next;
    }
    return out;
}
