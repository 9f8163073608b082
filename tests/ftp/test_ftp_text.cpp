// Rules of the FTP conversation that need no host: listing lines, operation
// strings, remote paths, reply pieces.
#include <gtest/gtest.h>

#include <QSet>

#include "ftp_text.h"

namespace {

// One listing line and what parsing should give: whether it is shown, and if so its name and
// folder flag.
struct ListCase {
    const char* line;
    bool shown;
    const char* name;
    bool folder;
};

// Covers Unix long format with and without a group column, a link whose name stops before " -> ",
// ISO dates, DOS lines with AM/PM or 24-hour times and <DIR> marks, and a bare name taken whole as
// a file. Runs of blanks inside names are kept.
TEST(FtpListing, UnixAndDosLines) {
    const ListCase cases[] = {
        {"drwxr-xr-x   2 owner    group        4096 Jan  1 12:00 img", true, "img", true},
        {"-rw-r--r--   1 owner    group       12345 Dec 31  2023 a.jpg", true, "a.jpg", false},
        {"-rw-r--r--   1 owner    group          10 Mar  9 08:05 my photo  2.jpg", true, "my photo  2.jpg", false},
        {"-rw-r--r--   1 1001     1001            3 Dec 12 15:21 日本 語.txt", true, "日本 語.txt", false},
        {"-rw-r--r--   1 owner          10 Mar  9 08:05 nogroup.txt", true, "nogroup.txt", false},
        {"lrwxrwxrwx   1 owner    group          11 Feb  2 10:00 www -> public_html", true, "www", false},
        {"drwxr-xr-x   2 owner    group        4096 2024-01-02 10:00 iso dir", true, "iso dir", true},
        {"drwxr-xr-x   2 owner    group        4096 Jan  1 12:00 .", false, "", false},
        {"drwxr-xr-x   2 owner    group        4096 Jan  1 12:00 ..", false, "", false},
        {"total 12", false, "", false},
        {"", false, "", false},
        {"01-02-24  10:00AM       <DIR>          web site", true, "web site", true},
        {"12-31-2023  11:59PM              1,234 b c.gif", true, "b c.gif", false},
        {"01-02-24  10:00       <DIR>          old", true, "old", true},
        {"plainname.txt", true, "plainname.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // An empty optional means the line is not shown: the "." and ".." entries, the "total"
        // header and an empty line.
        const auto e = parseListLine(QString::fromUtf8(c.line));
        ASSERT_EQ(e.has_value(), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(e->name, QString::fromUtf8(c.name));
        EXPECT_EQ(e->folder, c.folder);
    }
}

// Fact names and values match regardless of case, as "Type=DIR" shows. The name is everything
// after the first "; ", so " lead blank.txt" keeps its leading blank. cdir and pdir entries and
// lines without facts are hidden, and an slink type is not a folder.
TEST(FtpListing, MlsdLines) {
    const ListCase cases[] = {
        {"type=dir;modify=20240101120000;perm=el; img", true, "img", true},
        {"Type=DIR;perm=el; Upper", true, "Upper", true},
        {"type=file;size=3;modify=20240101120000; 日本 語.txt", true, "日本 語.txt", false},
        {"type=file;size=3;  lead blank.txt", true, " lead blank.txt", false},
        {"type=cdir;perm=el; /img", false, "", false},
        {"type=pdir;perm=el; /", false, "", false},
        {"type=OS.unix=slink:/x;perm=r; link", true, "link", false},
        {"nofacts", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto e = parseMlsdLine(QString::fromUtf8(c.line));
        ASSERT_EQ(e.has_value(), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(e->name, QString::fromUtf8(c.name));
        EXPECT_EQ(e->folder, c.folder);
    }
}

// A link is flagged from the Unix 'l' type or from an MLSD type naming slink or symlink; a folder
// line is not flagged.
TEST(FtpListing, LinksAreMarked) {
    const struct {
        const char* line;
        bool mlsd;
        bool link;
    } cases[] = {
        {"lrwxrwxrwx   1 owner    group          11 Feb  2 10:00 www -> public_html", false, true},
        {"drwxr-xr-x   2 owner    group        4096 Jan  1 12:00 img", false, false},
        {"type=OS.unix=slink:/x;perm=r; link", true, true},
        {"type=OS.unix=symlink;perm=r; link", true, true},
        {"type=dir;perm=el; img", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case goes to the parser that matches its format.
        const auto e = c.mlsd ? parseMlsdLine(QString::fromUtf8(c.line)) : parseListLine(QString::fromUtf8(c.line));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->link, c.link);
    }
}

// Each line of a listing is read in its own encoding, and each name keeps
// the bytes the host sent for it.
TEST(FtpListing, NamesAreReadOneByOneAndKeepTheirBytes) {
    const QByteArray sjis("\x93\xfa\x96\x7b.txt");  // 日本.txt in cp932
    const QByteArray soft("\x83\x5c.txt");           // ソ.txt in cp932, a backslash byte inside
    const QByteArray utf8 = QString("写真 1.jpg").toUtf8();
    // Line prefixes to which the name bytes are appended.
    const QByteArray unix = "-rw-r--r--   1 u g  3 Jan  1 12:00 ";
    const QByteArray link = "lrwxrwxrwx   1 u g  3 Jan  1 12:00 ";
    const struct {
        const char* what;
        QByteArray line;
        bool mlsd;
        FtpNameEncoding encoding;
        const char* name;
        QByteArray raw;
        bool cp932;
    } cases[] = {
        {"cp932 name", unix + sjis, false, FtpNameEncoding::Auto, "日本.txt", sjis, true},
        {"UTF-8 name", unix + utf8, false, FtpNameEncoding::Auto, "写真 1.jpg", utf8, false},
        {"cp932 MLSD", "type=file;size=3; " + soft, true, FtpNameEncoding::Auto, "ソ.txt", soft, true},
        {"cp932 link", link + sjis + " -> " + sjis, false, FtpNameEncoding::Auto, "日本.txt", sjis, true},
        {"link whose target ends in its name", link + "www -> /var/www", false, FtpNameEncoding::Auto, "www", "www", false},
        {"forced cp932", unix + sjis, false, FtpNameEncoding::Cp932, "日本.txt", sjis, true},
        {"forced UTF-8 keeps the bytes", unix + sjis, false, FtpNameEncoding::Utf8, nullptr, sjis, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is one CRLF-ended line and must give exactly one entry: its decoded name, the
        // bytes the host sent for the name alone, and whether cp932 was used.
        const auto listed = parseListingBytes(c.line + "\r\n", c.mlsd, c.encoding);
        ASSERT_EQ(listed.size(), 1);
        // A null name marks the forced UTF-8 case, where the decoded text is left unchecked and
        // only the kept bytes are compared.
        if (c.name) EXPECT_EQ(listed[0].entry.name, QString::fromUtf8(c.name));
        EXPECT_EQ(listed[0].raw, c.raw);
        EXPECT_EQ(listed[0].cp932, c.cp932);
    }
    // one body, mixed
    const auto mixed = parseListingBytes(unix + sjis + "\r\n" + unix + utf8 + "\r\n", false, FtpNameEncoding::Auto);
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_EQ(mixed[0].entry.name, "日本.txt");
    EXPECT_EQ(mixed[1].entry.name, "写真 1.jpg");
}

TEST(FtpListing, DirReplyMarksFoldersAndDropsUnshowableNames) {
    // A listing with a header, a "." entry and a last line ended only by LF.
    const QString listing =
        "total 8\r\n"
        "drwxr-xr-x   2 u g 4096 Jan  1 12:00 .\r\n"
        "drwxr-xr-x   2 u g 4096 Jan  1 12:00 img\r\n"
        "-rw-r--r--   1 u g    3 Jan  1 12:00 a b.jpg\n";
    // Only "img/" and "a b.jpg" remain; folders get '/' and every line ends in CRLF, including the
    // one that came with LF.
    EXPECT_EQ(formatDirReply(parseListing(listing, false)), "img/\r\na b.jpg\r\n");
    // A name holding a carriage return is dropped, since it would break the CRLF-separated reply.
    EXPECT_EQ(formatDirReply({{"bad\rname", false}, {"ok", false}}), "ok\r\n");
}

TEST(FtpListing, HostTextIsUtf8ElseCp932) {
    // Starts true, so the test sees the first call set it to false.
    bool cp932 = true;
    EXPECT_EQ(decodeHostText(QString("日本").toUtf8(), &cp932), "日本");
    EXPECT_FALSE(cp932);
    const QByteArray sjis("\x93\xfa\x96\x7b", 4);  // 日本 in cp932
    // cp932 bytes decode to the same text and set the flag.
    EXPECT_EQ(decodeHostText(sjis, &cp932), "日本");
    EXPECT_TRUE(cp932);
    // Encoding with true gives back the same cp932 bytes.
    EXPECT_EQ(encodeHostText("日本", true), sjis);
}

TEST(FtpChunks, PiecesRejoinExactlyAndNeverSplitASurrogatePair) {
    // 1023 ASCII characters, then a character outside the BMP on the boundary.
    const QString text = QString(1023, 'a') + QString::fromUtf8("😀") + "\r\nb\r\n";
    struct Case {
        int size;
    } sizes[] = {{1024}, {1}, {2}, {7}, {0}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size);
        QString joined;
        int pos = 0;
        int pieces = 0;
        while (int n = chunkLength(text, pos, s.size)) {
            const QString piece = text.mid(pos, n);
            // A piece may end with a high surrogate only at the very end of the text.
            EXPECT_FALSE(piece.back().isHighSurrogate() && pos + n < text.size());
            // With size 1, a pair still travels whole as a piece of 2, so the bound is only
            // checked above 1.
            if (s.size > 1) {
                EXPECT_LE(n, s.size);
            }
            joined += piece;
            pos += n;
            // Guards against a chunkLength that never returns 0; size 1 needs about 1029 pieces.
            ASSERT_LT(++pieces, 5000);
        }
        EXPECT_EQ(joined, text);
    }
}

struct OpCase {
    const char* op;
    FtpOperation::Kind kind;
    const char* first;
    const char* second;
};

TEST(FtpOperations, Parsing) {
    // The file-existence callback answers from this set, which decides where unquoted put
    // arguments split.
    const QSet<QString> localFiles{"/home/u/my web/a b.jpg", "/home/u/x /y/a.jpg"};
    const OpCase cases[] = {
        {"dir", FtpOperation::Dir, "", ""},
        {"DIR", FtpOperation::Dir, "", ""},
        {"cd img", FtpOperation::Cd, "img", ""},
        {"cd ..", FtpOperation::Cd, "..", ""},
        {"cd my folder ", FtpOperation::Cd, "my folder ", ""},
        {"cd 日本語", FtpOperation::Cd, "日本語", ""},
        {"cd", FtpOperation::Invalid, "", ""},
        {"put /home/u/web/a.jpg /img/a.jpg", FtpOperation::Put, "/home/u/web/a.jpg", "/img/a.jpg"},
        {"put /home/u/my web/a b.jpg /img dir/a b.jpg", FtpOperation::Put, "/home/u/my web/a b.jpg", "/img dir/a b.jpg"},
        // a local folder holding " /": the existing file decides
        {"put /home/u/x /y/a.jpg /a.jpg", FtpOperation::Put, "/home/u/x /y/a.jpg", "/a.jpg"},
        // nothing selected: the folder alone goes, and the host side refuses it
        {"put /home/u/web/ /img/", FtpOperation::Put, "/home/u/web/", "/img/"},
        {"put \"/a b/c.jpg\" \"/d e/c.jpg\"", FtpOperation::Put, "/a b/c.jpg", "/d e/c.jpg"},
        {"get \"/img/a b.jpg\" \"/home/u/a b.jpg\"", FtpOperation::Get, "/img/a b.jpg", "/home/u/a b.jpg"},
        {"get /img/a b.jpg /home/u/a b.jpg", FtpOperation::Get, "/img/a b.jpg", "/home/u/a b.jpg"},
        {"DELETE /img/a b.jpg", FtpOperation::Delete, "/img/a b.jpg", ""},
        {"delete /x", FtpOperation::Delete, "/x", ""},
        // quotes inside a quoted argument are doubled; unquoted ones belong to the name
        {"get \"/My \"\"best\"\" photo.jpg\" \"/home/u/My \"\"best\"\" photo.jpg\"", FtpOperation::Get,
         "/My \"best\" photo.jpg", "/home/u/My \"best\" photo.jpg"},
        {"get \"/a\"\"\"\"b\" \"/l/a\"\"\"\"b\"", FtpOperation::Get, "/a\"\"b", "/l/a\"\"b"},
        {"DELETE /My \"best\" photo.jpg", FtpOperation::Delete, "/My \"best\" photo.jpg", ""},
        {"cd \"\"\"q\"\"\"", FtpOperation::Cd, "\"q\"", ""},
        {"cd say \"hi\"", FtpOperation::Cd, "say \"hi\"", ""},
        {"get \"/unclosed \"/x\"", FtpOperation::Invalid, "", ""},
        {"close", FtpOperation::Close, "", ""},
        {"format c:", FtpOperation::Invalid, "", ""},
        {"put", FtpOperation::Invalid, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        const FtpOperation op = parseFtpOperation(QString::fromUtf8(c.op),
                                                  [&](const QString& p) { return localFiles.contains(p); });
        EXPECT_EQ(op.kind, c.kind);
        // For invalid operations the arguments are not compared.
        if (c.kind == FtpOperation::Invalid) continue;
        EXPECT_EQ(op.first, QString::fromUtf8(c.first));
        EXPECT_EQ(op.second, QString::fromUtf8(c.second));
    }
}

// Paths resolve against the current folder: ".." at the root stays "/", "." parts drop out, a
// trailing '/' is removed, and an absolute target ignores the current folder.
TEST(FtpPaths, ResolveAgainstCurrentFolder) {
    const struct {
        const char* cwd;
        const char* target;
        const char* result;
    } cases[] = {
        {"/", "img", "/img"},
        {"/img", "..", "/"},
        {"/", "..", "/"},
        {"/a/b", "../c", "/a/c"},
        {"/a", "/x/y/", "/x/y"},
        {"/a", "./b c", "/a/b c"},
        {"/home/u", "日本", "/home/u/日本"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(ftpResolvePath(QString::fromUtf8(c.cwd), QString::fromUtf8(c.target)), QString::fromUtf8(c.result));
    }
}

// The leading '/' becomes %2F and folders end with '/'. Blanks, '#' and '?' are percent-encoded,
// and non-ASCII characters go as their UTF-8 bytes.
TEST(FtpPaths, AddressesForCurl) {
    const struct {
        const char* base;
        const char* path;
        bool folder;
        const char* url;
    } cases[] = {
        {"ftp://h:21", "/", true, "ftp://h:21/%2F"},
        {"ftp://h", "/img", true, "ftp://h/%2Fimg/"},
        {"ftp://h", "/img dir/a b#?.jpg", false, "ftp://h/%2Fimg%20dir/a%20b%23%3F.jpg"},
        {"ftp://h", "/日", false, "ftp://h/%2F%E6%97%A5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ftpPathUrl(c.base, QString::fromUtf8(c.path), c.folder), QString::fromUtf8(c.url));
    }
    // a path in the host's bytes goes out as those bytes
    EXPECT_EQ(ftpPathUrl("ftp://h", QByteArray("/web/\x93\xfa a"), false), "ftp://h/%2Fweb/%93%FA%20a");
    EXPECT_EQ(ftpPathUrl("ftp://h", QByteArray("/"), true), "ftp://h/%2F");
    EXPECT_EQ(ftpBaseUrl("ftp://127.0.0.1:2121"), "ftp://127.0.0.1:2121");
    EXPECT_EQ(ftpBaseUrl("ftp://user@host/dir/"), "ftp://host");
    EXPECT_EQ(ftpBaseUrl("host.example.jp"), "ftp://host.example.jp");
    EXPECT_EQ(ftpBaseUrl("ftp://ftp://host.example.jp/"), "ftp://host.example.jp");
}

TEST(FtpPaths, PwdReplyAndNumberedNames) {
    // parsePwdReply takes the text between the first pair of quotes, turning doubled quotes inside
    // into single ones; with no quotes it returns an empty string.
    EXPECT_EQ(parsePwdReply("257 \"/img\" is the current directory."), "/img");
    EXPECT_EQ(parsePwdReply("257 \"/a \"\"q\"\" b\" is current"), "/a \"q\" b");
    EXPECT_EQ(parsePwdReply("257 no quotes"), "");
    // numberedName inserts "(n)" before the last extension, or at the end when there is none. A
    // count of 0 leaves the name unchanged, and a name starting with a dot counts as having no
    // extension.
    EXPECT_EQ(numberedName("a.jpg", 0), "a.jpg");
    EXPECT_EQ(numberedName("a.jpg", 2), "a(2).jpg");
    EXPECT_EQ(numberedName("README", 1), "README(1)");
    EXPECT_EQ(numberedName(".hidden", 1), ".hidden(1)");
}

}  // namespace
