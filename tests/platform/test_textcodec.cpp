// Page text is decoded by its own charset: header, then meta tag, then a look
// at the bytes.
#include <gtest/gtest.h>

#include "textcodec.h"

#include <iconv.h>

#include <cerrno>
#include <random>
#include <vector>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {
// "日本語のページです。カタカナ" in three encodings.
const QByteArray kUtf8 = QByteArray("日本語のページです。カタカナ");
const QByteArray kSjis("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57\x82\xc5\x82\xb7"
                       "\x81\x42\x83\x4a\x83\x5e\x83\x4a\x83\x69");
const QByteArray kEuc("\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xda\xa1\xbc\xa5\xb8\xa4\xc7\xa4\xb9"
                      "\xa1\xa3\xa5\xab\xa5\xbf\xa5\xab\xa5\xca");
const QString kText = QString::fromUtf8("日本語のページです。カタカナ");

QByteArray html(const char* meta, const QByteArray& body) {
    return QByteArray("<html><head>") + meta + "<title>t</title></head><body>" + body + "</body></html>";
}
QString htmlText(const char* meta) {
    return QString::fromLatin1(QByteArray("<html><head>") + meta + "<title>t</title></head><body>") +
           kText + QStringLiteral("</body></html>");
}
}  // namespace

struct CharsetCase {
    const char* name;
    QByteArray body;
    QString contentType;
    QString charset;
    QString text;
};

TEST(TextCodec, CharsetFromHeaderMetaOrInspection) {
    const char* sjisMeta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
    const char* eucMeta = "<META charset='EUC-JP'>";
    const char* utf8Meta = "<meta charset=\"utf-8\">";
    const CharsetCase cases[] = {
        // header
        {"header utf-8", kUtf8, "text/html; charset=UTF-8", "UTF-8", kText},
        {"header shift_jis", kSjis, "text/html; charset=Shift_JIS", "CP932", kText},
        {"header quoted x-sjis", kSjis, "text/html; charset=\"x-sjis\"", "CP932", kText},
        {"header euc-jp", kEuc, "text/plain;charset=euc-jp", "EUC-JP", kText},
        {"header wins over meta", html(sjisMeta, kUtf8), "text/html; charset=utf-8", "UTF-8",
         htmlText(sjisMeta)},
        // meta tag
        {"meta shift_jis", html(sjisMeta, kSjis), "text/html", "CP932", htmlText(sjisMeta)},
        {"meta euc-jp, upper case tag", html(eucMeta, kEuc), "", "EUC-JP", htmlText(eucMeta)},
        {"meta utf-8", html(utf8Meta, kUtf8), "", "UTF-8", htmlText(utf8Meta)},
        {"blanks around =, upper case", html("<META CONTENT=\"text/html; CHARSET\t =  Shift_JIS\">", kSjis), "",
         "CP932", htmlText("<META CONTENT=\"text/html; CHARSET\t =  Shift_JIS\">")},
        {"the word before the real one", html("<meta name=\"charset\"><meta charset=euc-jp>", kEuc), "", "EUC-JP",
         htmlText("<meta name=\"charset\"><meta charset=euc-jp>")},
        {"charset= outside a meta tag", html("<p title=\"charset=euc-jp\">", kSjis), "", "CP932",
         htmlText("<p title=\"charset=euc-jp\">")},
        {"unknown header charset falls through to meta", html(sjisMeta, kSjis),
         "text/html; charset=x-no-such-charset", "CP932", htmlText(sjisMeta)},
        // inspection
        {"inspect utf-8", kUtf8, "", "UTF-8", kText},
        {"inspect shift_jis", kSjis, "text/html", "CP932", kText},
        {"inspect euc-jp", kEuc, "text/html", "EUC-JP", kText},
        {"inspect shift_jis page", html("", kSjis), "", "CP932", htmlText("")},
        {"inspect euc-jp page", html("", kEuc), "", "EUC-JP", htmlText("")},
        {"ascii only", "plain ascii", "", "UTF-8", "plain ascii"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectCharset(c.body, c.contentType), c.charset) << c.name;
        EXPECT_EQ(decodePage(c.body, c.contentType), c.text) << c.name;
    }
}

// A byte that is not part of the charset becomes U+FFFD and decoding goes
// on with the next byte, so the rest of the page survives.
TEST(TextCodec, UndecodableBytesAreMarkedNotDropped) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString charset;
        QString text;
    } cases[] = {
        {"bad trail byte", QByteArray("\x93\xfa\x81 \x96\x7b"), "CP932", QString::fromUtf8("日\uFFFD 本")},
        {"lead byte at the end", QByteArray("\x93\xfa\x93"), "CP932", QString::fromUtf8("日\uFFFD")},
        {"bad euc byte", QByteArray("\xc6\xfc\xff\xcb\xdc"), "EUC-JP", QString::fromUtf8("日\uFFFD本")},
        {"empty", QByteArray(), "CP932", QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeWith(c.bytes, c.charset), c.text) << c.name;
}

namespace {
// The whole body through iconv in one go, an undecodable byte marked and
// skipped: what decoding must give however it splits the work.
QString decodedByIconvAlone(const QByteArray& body, const char* charset) {
    iconv_t cd = iconv_open("UTF-16LE", charset);
    QString out;
    QByteArray src = body;
    char* in = src.data();
    size_t inLeft = size_t(src.size());
    std::vector<char16_t> buf(4096);
    while (inLeft > 0) {
        char* o = reinterpret_cast<char*>(buf.data());
        size_t outLeft = buf.size() * 2;
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(QStringView(buf.data(), (o - reinterpret_cast<char*>(buf.data())) / 2));
        if (r == size_t(-1) && errno != E2BIG) {
            out.append(QChar(0xFFFD));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}
}  // namespace

// Runs of ASCII and of other characters are decoded apart; the text must not
// change at their borders: a Shift_JIS second byte that looks like ASCII
// ("ソ" is 0x83 0x5C), a lead byte before ASCII or at the very end, stray
// bytes. Pages mixing all of these at random, in each charset, against
// iconv over the whole body.
TEST(TextCodec, RunsOfAsciiDecodeAsOneIconvPass) {
    const QByteArray pieces[] = {
        kSjis, kEuc, "<a href=\"x.jpg\">", "\x83\x5c", "\x81", "\x81 ", "\x81\x7f", "\xa0", "\x80",
        "\xfd\xfe\xff", "\x8e\xb1", "\x8f\xa2\xaf", "\\~", "\r\n", QByteArray(1, '\0'),
    };
    const char* charsets[] = {"CP932", "EUC-JP", "WINDOWS-1252"};
    // Every byte pair that starts with a byte >= 0x80, each followed by "x"
    // (also the byte a lead without its second byte takes), and random bytes.
    QByteArray everyPair;
    for (int a = 0x80; a <= 0xFF; ++a)
        for (int b = 0; b <= 0xFF; ++b) everyPair.append(char(a)).append(char(b)).append('x');
    std::mt19937 random(12);
    QByteArray noise;
    for (int k = 0; k < 20000; ++k) noise.append(char(random() % 256));
    for (const char* charset : charsets) {
        EXPECT_EQ(decodeWith(everyPair, charset), decodedByIconvAlone(everyPair, charset)) << charset << " every pair";
        EXPECT_EQ(decodeWith(noise, charset), decodedByIconvAlone(noise, charset)) << charset << " noise";
        for (int round = 0; round < 300; ++round) {
            QByteArray body;
            const int count = int(random() % 12);
            for (int k = 0; k < count; ++k) body += pieces[random() % std::size(pieces)];
            EXPECT_EQ(decodeWith(body, charset), decodedByIconvAlone(body, charset))
                << charset << " " << body.toHex().constData();
        }
    }
}
