#pragma once

// Small text rules shared by every reader of imported configs: the integer of a text, percent
// and form decoding, strict base64 and strict UTF-8. None of them throws.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace zelvo {

// The integer of a text: surrounding whitespace ignored, an optional sign, then decimal digits or
// a hexadecimal number prefixed with "0x". Anything else, or a value outside 64 bits, is nothing.
std::optional<qint64> parseIntText(QStringView text);

// True for the whitespace that trimming removes.
inline bool isTrimSpace(QChar c) { return c.isSpace(); }

// True when text.toLower() equals lowerWord, a lower-case ASCII word, without building the
// lower-case copy. Apart from ASCII letters the only character whose lower case is ASCII is the
// Kelvin sign (a "k"); it is read as one here too.
bool equalsLower(QStringView text, QLatin1StringView lowerWord);

// A text that configs repeat over and over (fingerprints, flows, ALPN names, ciphers, modes,
// ...) as one shared constant, or text.toString(). Equal content either way; the constants save
// a subscription of many thousands of profiles as many allocations.
QString sharedText(QStringView text);

// Percent-decoding of a URI component. "%" not followed by two hexadecimal digits stays as it is;
// bytes that are not UTF-8 become U+FFFD. With plusAsSpace, "+" reads as a space (form decoding).
QString percentDecode(QStringView text, bool plusAsSpace = false);

// Percent-decoding that rejects a malformed escape or bytes that are not UTF-8.
std::optional<QString> percentDecodeStrict(QStringView text);

// Percent-encoding of a URI component: letters, digits and "-_.!~*'()" stay, everything else is
// written as UTF-8 escapes.
QString encodeUriComponent(QStringView text);

// Form encoding of a query component: letters, digits and "-._~" stay, a space becomes "+",
// everything else is written as UTF-8 escapes.
QString encodeQueryComponent(QStringView text);

// The value of a base64 letter ("-" and "_" count as "+" and "/" when urlSafe), or -1.
int base64Value(char16_t c, bool urlSafe);

// Standard base64 (alphabet "+/", "=" padding only at the end, length a multiple of 4).
// Characters outside the alphabet, or a bad length, give nothing.
std::optional<QByteArray> decodeBase64Strict(QStringView text);

// Base64 in either alphabet ("-" and "_" read as "+" and "/"), "=" appended until the length is a
// multiple of 4, then as strict as decodeBase64Strict.
std::optional<QByteArray> decodeBase64Padded(QStringView text);

// Strict UTF-8 to UTF-16, fed one byte at a time, with the rules of isUtf8: no overlong forms,
// no surrogates, nothing above U+10FFFF. Writes through a pointer into room the caller made (one
// UTF-16 unit per byte is always enough).
class Utf8Writer
{
public:
    // With dropBom, a byte order mark that is the very first character is left out, as
    // QString::fromUtf8 leaves it out.
    explicit Utf8Writer(char16_t *out, bool dropBom = false) : m_out(out), m_dropBom(dropBom) {}

    // False for a byte that makes the input malformed.
    bool put(uchar b)
    {
        if (m_need == 0 && b < 0x80) {
            write(b);
            return true;
        }
        return putMultiByte(b);
    }
    // Three bytes at once; a shortcut for three ASCII bytes between sequences.
    bool put3(quint32 bytes)
    {
        if ((bytes & 0x808080) == 0 && m_need == 0 && !m_dropBom) {
            m_out[0] = char16_t(bytes >> 16);
            m_out[1] = char16_t((bytes >> 8) & 0xFF);
            m_out[2] = char16_t(bytes & 0xFF);
            m_out += 3;
            return true;
        }
        return put(uchar(bytes >> 16)) && put(uchar(bytes >> 8)) && put(uchar(bytes));
    }
    // True when no sequence was left unfinished.
    bool complete() const { return m_need == 0; }
    char16_t *end() const { return m_out; }

private:
    bool putMultiByte(uchar b);
    void write(char16_t c)
    {
        if (m_dropBom) {
            m_dropBom = false;
            if (c == 0xFEFF)
                return;
        }
        *m_out++ = c;
    }

    char16_t *m_out;
    char32_t m_cp = 0;
    char32_t m_min = 0;
    int m_need = 0;
    bool m_dropBom;
};

// The text of UTF-8 bytes, or nothing when they are not well-formed UTF-8 (overlong forms,
// surrogates and values above U+10FFFF are not well-formed).
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);
bool isUtf8(const QByteArray &bytes);

} // namespace zelvo
