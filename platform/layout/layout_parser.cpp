/*
 * Reads a stored layout in one pass by recursive descent: Document() reads the root object,
 * Object() its properties and, by calling itself, its children, and Value() picks a reader by the
 * first character. All of them move the shared position pos_ forward and leave it just after what
 * they read. The first error throws through Fail(), so a caller gets a whole tree or none.
 */
#include "layout/layout_parser.h"

#include <cctype>

#include "platform_errors.h"

namespace {

// Bounds the recursion of Object(), so that deeply nested input raises an error before it can use
// up the stack. The root has depth 0, so 33 objects may stand one inside another and the 34th
// fails.
constexpr int kMaxDepth = 32;

class Parser {
public:
    explicit Parser(const QByteArray& text) : s_(text) {}

    LayoutObject Document()
    {
        LayoutObject root = Object(0);
        SkipSpace();
        if (pos_ != s_.size())
            Fail("text after the last 'end'");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw EReadError("Invalid layout at line " + std::to_string(line_) + ": " + what);
    }

    void SkipSpace()
    {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) {
            // Lines are counted only here. That is enough, because a quoted text may not run past
            // a line break and no other token contains one.
            if (s_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
    }

    bool AtIdentChar() const
    {
        if (pos_ >= s_.size())
            return false;
        const unsigned char c = static_cast<unsigned char>(s_[pos_]);
        // The dot lets 'Font.Style' be read as one name.
        return std::isalnum(c) || c == '_' || c == '.';
    }

    std::string Ident()
    {
        SkipSpace();
        const qsizetype start = pos_;
        while (AtIdentChar())
            ++pos_;
        if (start == pos_)
            Fail("a name is missing");
        return std::string(s_.constData() + start, pos_ - start);
    }

    void Expect(char c)
    {
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != c)
            Fail(std::string("'") + c + "' is missing");
        ++pos_;
    }

    LayoutObject Object(int depth)
    {
        if (depth > kMaxDepth)
            Fail("objects nested too deep");
        if (Ident() != "object")
            Fail("'object' is missing");
        LayoutObject obj;
        obj.name = Ident();
        Expect(':');
        obj.className = Ident();
        for (;;) {
            SkipSpace();
            if (pos_ >= s_.size())
                Fail("'end' is missing");
            // Remembers where the word starts, because a nested Object() reads the word 'object'
            // itself.
            const qsizetype mark = pos_;
            const int markLine = line_;
            const std::string word = Ident();
            // 'end' and 'object' are tested before '=' is looked for, so neither can be the name
            // of a property.
            if (word == "end")
                return obj;
            if (word == "object") {
                pos_ = mark;
                line_ = markLine;
                obj.children.push_back(Object(depth + 1));
                continue;
            }
            Expect('=');
            obj.properties.emplace_back(word, Value());
        }
    }

    LayoutValue Value()
    {
        SkipSpace();
        if (pos_ >= s_.size())
            Fail("a value is missing");
        const char c = s_[pos_];
        if (c == '\'')
            return LayoutValue(Text());
        // A leading digit always means a number, so a name used as a value cannot begin with one,
        // though Ident() would accept it.
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c)))
            return LayoutValue(Number());
        if (c == '[')
            return LayoutValue(SetOfNames());
        if (c == '{')
            return LayoutValue(Data());
        return LayoutValue(LayoutValue::Name{Ident()});
    }

    std::string Text()
    {
        ++pos_;  // the opening quote
        std::string out;
        for (;;) {
            if (pos_ >= s_.size() || s_[pos_] == '\n')
                Fail("unterminated text");
            const char c = s_[pos_++];
            if (c != '\'') {
                out += c;
                continue;
            }
            // Two quotes in a row stand for one: 'It''s' gives It's. A quote followed by anything
            // else ends the text.
            if (pos_ < s_.size() && s_[pos_] == '\'') {
                out += '\'';
                ++pos_;
                continue;
            }
            return out;
        }
    }

    long long Number()
    {
        bool negative = false;
        if (s_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        long long v = 0;
        qsizetype digits = 0;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            v = v * 10 + (s_[pos_++] - '0');
            // The thirteenth digit fails, long before a long long could overflow. Leading zeros
            // count as digits too.
            if (++digits > 12)
                Fail("number too large");
        }
        if (digits == 0)
            Fail("a number is missing");
        return negative ? -v : v;
    }

    LayoutValue::Set SetOfNames()
    {
        ++pos_;  // '['
        LayoutValue::Set set;
        SkipSpace();
        // The empty set needs its own case, since the loop below starts with Ident(), which
        // insists on a name. For the same reason '[a,]' fails.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return set;
        }
        for (;;) {
            set.names.push_back(Ident());
            SkipSpace();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            Expect(']');
            return set;
        }
    }

    QByteArray Data()
    {
        ++pos_;  // '{'
        QByteArray hex;
        for (;;) {
            SkipSpace();
            if (pos_ >= s_.size())
                Fail("'}' is missing");
            const char c = s_[pos_++];
            if (c == '}')
                break;
            // fromHex() skips characters that are not hexadecimal and reports no error, so bad
            // digits and an odd count must be caught here.
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Fail("binary data holds something other than hexadecimal digits");
            hex += c;
        }
        if (hex.size() % 2 != 0)
            Fail("binary data has an odd number of digits");
        return QByteArray::fromHex(hex);
    }

    // A reference, not a copy: the text must outlive the parser, as it does in Parse().
    const QByteArray& s_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

}  // namespace

LayoutObject LayoutParser::Parse(const QByteArray& text)
{
    return Parser(text).Document();
}
