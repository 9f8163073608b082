// Page text is decoded by its own charset: header, then meta tag, then a look
// at the bytes.
#include <gtest/gtest.h>

#include "textcodec.h"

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
