<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>cli</name>
    <message>
        <source>[URL]...</source>
        <translation>[URL]...</translation>
    </message>
    <message>
        <source>Collects the addresses of images, music and videos from each URL (or page file),
its frames and the pages it links to (one level), and prints them one a line
in the order found, each address once.</source>
        <translation>各 URL（またはページのファイル）とそのフレーム、リンク先のページ（1 段まで）から
画像・音楽・動画のアドレスを集め、見つけた順に 1 行ずつ出力します（同じアドレスは 1 回だけ）。</translation>
    </message>
    <message>
        <source>DIR [URL]...</source>
        <translation>DIR [URL]...</translation>
    </message>
    <message>
        <source>FIRST LAST</source>
        <translation>FIRST LAST</translation>
    </message>
    <message>
        <source>Prints the addresses of the numbered run from the first picture FIRST to the
last picture LAST, one a line, in the order of the numbered-run window.</source>
        <translation>連番の開始画像 FIRST から終了画像 LAST までのアドレスを、
連番取込の画面と同じ順に 1 行ずつ出力します。</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>FILE</translation>
    </message>
    <message>
        <source>read addresses from FILE (&quot;-&quot;: standard input), one a line;
empty lines and lines starting with &quot;#&quot; are skipped</source>
        <translation>アドレスを FILE（&quot;-&quot; は標準入力）から 1 行に 1 つ読む。
空行と &quot;#&quot; で始まる行は読み飛ばす</translation>
    </message>
    <message>
        <source>take the address into the file name (photo_a.jpg)</source>
        <translation>アドレスをファイル名に考慮する（photo_a.jpg）</translation>
    </message>
    <message>
        <source>no progress, notes or summary on standard error</source>
        <translation>標準エラー出力に進み具合・お知らせ・まとめを出さない</translation>
    </message>
    <message>
        <source>one line on standard error for each page and file, also on a terminal</source>
        <translation>ページとファイルごとに標準エラー出力へ 1 行書く（端末でも）</translation>
    </message>
    <message>
        <source>print this help and exit</source>
        <translation>このヘルプを表示して終了する</translation>
    </message>
    <message>
        <source>print the version and exit</source>
        <translation>バージョンを表示して終了する</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>知らないコマンドです: %1</translation>
    </message>
    <message>
        <source>unrecognized option &apos;%1&apos;</source>
        <translation>知らないオプションです: %1</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; requires an argument</source>
        <translation>オプション %1 には値が必要です</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; doesn&apos;t allow an argument</source>
        <translation>オプション %1 は値をとりません</translation>
    </message>
    <message>
        <source>invalid option -- &apos;%1&apos;</source>
        <translation>知らないオプションです: -%1</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; is not used by %2</source>
        <translation>オプション %1 は %2 では使えません</translation>
    </message>
    <message>
        <source>missing command</source>
        <translation>コマンドを指定してください</translation>
    </message>
    <message>
        <source>options &apos;--quiet&apos; and &apos;--verbose&apos; exclude each other</source>
        <translation>オプション --quiet と --verbose は同時に使えません</translation>
    </message>
    <message>
        <source>scan needs at least one URL or -i FILE</source>
        <translation>scan には URL を 1 つ以上（または -i FILE を）指定してください</translation>
    </message>
    <message>
        <source>save needs the folder DIR</source>
        <translation>save には保存先フォルダ DIR を指定してください</translation>
    </message>
    <message>
        <source>run needs the first and the last address</source>
        <translation>run には開始画像と終了画像のアドレスを指定してください</translation>
    </message>
    <message>
        <source>too many arguments for %1: &apos;%2&apos;</source>
        <translation>%1 の引数が多すぎます: %2</translation>
    </message>
    <message>
        <source>Exit status:
  0  everything succeeded
  1  something failed (a page or file could not be fetched or saved, or interrupted)
  2  usage error
</source>
        <translation>終了コード:
  0  すべて成功
  1  失敗あり（ページやファイルを取得・保存できなかった、または中断した）
  2  使い方の誤り
</translation>
    </message>
    <message>
        <source>Usage: %1 %2 [OPTION]... %3
</source>
        <translation>使い方: %1 %2 [オプション]... %3
</translation>
    </message>
    <message>
        <source>Options:
</source>
        <translation>オプション:
</translation>
    </message>
    <message>
        <source>Usage: %1 COMMAND [OPTION]... [ARGUMENT]...
</source>
        <translation>使い方: %1 コマンド [オプション]... [引数]...
</translation>
    </message>
    <message>
        <source>Scans pages for media addresses and saves files without a window; options may
stand anywhere after the command, and &quot;--&quot; ends them.

</source>
        <translation>ウィンドウなしでページの画像・音楽・動画のアドレスを集め、ファイルを取り込みます。
オプションはコマンドの後ならどこにでも置けます。&quot;--&quot; より後はオプションとして扱いません。

</translation>
    </message>
    <message>
        <source>Commands:
</source>
        <translation>コマンド:
</translation>
    </message>
    <message>
        <source>&quot;%1 COMMAND --help&quot; shows the options of one command.

</source>
        <translation>&quot;%1 コマンド --help&quot; でそのコマンドのオプションを表示します。

</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.
</source>
        <translation>詳しくは &apos;%1 --help&apos; を見てください。
</translation>
    </message>
    <message>
        <source>cannot fetch %1 (%2)</source>
        <translation>取得できません: %1（%2）</translation>
    </message>
    <message>
        <source>page: %1</source>
        <translation>ページ処理中: %1</translation>
    </message>
    <message>
        <source>interrupted (%1 found)</source>
        <translation>中断しました（%1 件）</translation>
    </message>
    <message>
        <source>%1 page(s) scanned, %2 address(es) found</source>
        <translation>%1 ページから %2 件見つかりました</translation>
    </message>
    <message>
        <source>saving (%1): %2</source>
        <translation>取込中 (%1): %2</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>中断しました</translation>
    </message>
    <message>
        <source>do not save a file whose bytes equal those of a file of the same
base name already in DIR (a.jpg, a(1).jpg ...); printed as SAME</source>
        <translation>同じ内容のファイルは保存しない（DIR に同じ基本名 a.jpg、a(1).jpg … で
同じバイトのファイルがあれば書かず、SAME と出力）</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>send URL as Referer (&quot;auto&quot;: the folder of each address)</source>
        <translation>URL を Referer として送る（&quot;auto&quot;: 各アドレスのフォルダ）</translation>
    </message>
    <message>
        <source>send the cookies of FILE (Netscape cookies.txt, as curl and wget read it)</source>
        <translation>FILE（Netscape 形式の cookies.txt、curl や wget と同じ）のクッキーを送る</translation>
    </message>
    <message>
        <source>TEXT</source>
        <translation>TEXT</translation>
    </message>
    <message>
        <source>at most N connections to one server at once (1 to 8; default 4)</source>
        <translation>一つのサーバーへの同時接続を N 本までにする（1～8、既定は 4）</translation>
    </message>
    <message>
        <source>send TEXT as User-Agent (default: the page view's)</source>
        <translation>TEXT を User-Agent として送る（既定はページ表示と同じもの）</translation>
    </message>
    <message>
        <source>%1 file(s) with the same content already there, not saved again.</source>
        <translation>同じ内容のファイルが既にあります：%1 件</translation>
    </message>
    <message>
        <source>%1 file(s) could not be saved.</source>
        <translation>取り込めなかったファイルが %1 件あります。</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>%1 を読めません: %2</translation>
    </message>
    <message>
        <source>standard input (-i -) can be read only once</source>
        <translation>標準入力（-i -）は 1 回しか読めません</translation>
    </message>
    <message>
        <source>no address to scan</source>
        <translation>調べるアドレスがありません</translation>
    </message>
    <message>
        <source>Saves each URL (without URLs and -i, each line of standard input) into the
folder DIR and prints &quot;OK&lt;tab&gt;URL&lt;tab&gt;FILE&quot;, &quot;NG&lt;tab&gt;URL&lt;tab&gt;REASON&quot; or, for
a file that does not meet the conditions, &quot;SKIP&lt;tab&gt;URL&quot;.
An existing file is never overwritten: a.jpg becomes a(1).jpg ... a(100).jpg.</source>
        <translation>各 URL（URL も -i もなければ標準入力の各行）をフォルダー DIR に保存し、
&quot;OK&lt;タブ&gt;URL&lt;タブ&gt;ファイル&quot;、&quot;NG&lt;タブ&gt;URL&lt;タブ&gt;理由&quot;、条件に合わないファイルは
&quot;SKIP&lt;タブ&gt;URL&quot; を出力します。
同じ名前のファイルがあるときは a(1).jpg … a(100).jpg の空いた名前にします。</translation>
    </message>
    <message>
        <source>the full media scan: every picture, sound and video a current browser
shows or links (png, webp, svg, mp4, webm, ...), srcset, CSS url(...)</source>
        <translation>すべてのメディアを探す: 今のブラウザーが表示・リンクする画像・音楽・動画
（png・webp・svg・mp4・webm なども）、srcset、CSS の url(…)</translation>
    </message>
    <message>
        <source>fetch each file and print address, bytes, width, height, type and
the page it was found on, tab-separated (unknown values empty)</source>
        <translation>各ファイルを取得して、アドレス・バイト数・幅・高さ・種類・見つけたページを
タブ区切りで出力する（分からない値は空）</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>save only pictures at least N pixels wide</source>
        <translation>幅が N ピクセル以上の画像だけを保存する</translation>
    </message>
    <message>
        <source>save only pictures at least N pixels high</source>
        <translation>高さが N ピクセル以上の画像だけを保存する</translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation>SIZE</translation>
    </message>
    <message>
        <source>save only files of at least SIZE (500, 12KB, 1.5MB)</source>
        <translation>サイズが SIZE 以上のファイルだけを保存する（500、12KB、1.5MB）</translation>
    </message>
    <message>
        <source>save only files of at most SIZE</source>
        <translation>サイズが SIZE 以下のファイルだけを保存する</translation>
    </message>
    <message>
        <source>TYPES</source>
        <translation>TYPES</translation>
    </message>
    <message>
        <source>save only these types: image, audio, video (comma-separated)</source>
        <translation>種類 image, audio, video のファイルだけを保存する（カンマ区切りで複数可）</translation>
    </message>
    <message>
        <source>checking (%1/%2): %3</source>
        <translation>調べています (%1/%2): %3</translation>
    </message>
    <message>
        <source>%1 file(s) did not meet the conditions and were not saved.</source>
        <translation>条件に合わないファイルが %1 件あり、保存しませんでした。</translation>
    </message>
    <message>
        <source>invalid value for %1: &apos;%2&apos;</source>
        <translation>%1 の値が正しくありません: %2</translation>
    </message>
    <message>
        <source>cannot write to standard output: %1</source>
        <translation>標準出力に書き込めません: %1</translation>
    </message>
    <message>
        <source>also save file: addresses (files of this computer); a list from
a page may otherwise not make us copy a local file</source>
        <translation>file: のアドレス（このコンピュータのファイル）も保存する
（指定がなければ、ページ由来のリストでローカルのファイルを写しません）</translation>
    </message>
    <message>
        <source>address with a control character, not saved</source>
        <translation>制御文字を含むアドレスは保存しません</translation>
    </message>
    <message>
        <source>file: address, saved only with --allow-file</source>
        <translation>file: のアドレスは --allow-file を付けたときだけ保存します</translation>
    </message>
</context>
<context>
    <name>torimo</name>
    <message>
        <source>Usage: %1 [OPTION]...
</source>
        <translation>使い方: %1 [オプション]...
</translation>
    </message>
    <message>
        <source>Torimo: a web browser that captures the images, music and videos of pages.
The windows are in Japanese.

Options:
  -h, --help     print this help and exit
  -V, --version  print the version and exit
The standard options of Qt applications (-platform NAME, -style NAME, ...)
are accepted too.

Exit status:
  0  the program ended normally
  2  no display was found
</source>
        <translation>Torimo: ページの画像・音楽・動画を取り込む Web ブラウザーです。
ウィンドウは日本語です。

オプション:
  -h, --help     このヘルプを表示して終了する
  -V, --version  バージョンを表示して終了する
Qt アプリケーションの標準のオプション（-platform NAME、-style NAME など）も使えます。

終了コード:
  0  正常に終了した
  2  ディスプレイが見つからない
</translation>
    </message>
    <message>
        <source>
%1 [OPTION]... ADDRESS|FILE opens the address or file instead of
the home page; when Torimo already runs, it opens it there.
  -v, --verbose  show every message of Qt and of the page view
</source>
        <translation>
%1 [オプション]... アドレス|ファイル で、ホームページの代わりにそのアドレスかファイルを
開きます。Torimo がすでに動いているときは、そちらで開きます。
  -v, --verbose  Qt とページ表示部のメッセージをすべて表示する
</translation>
    </message>
    <message>
        <source>torimo: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session.
</source>
        <translation>torimo: ディスプレイが見つかりません（DISPLAY も WAYLAND_DISPLAY も設定されていません）。デスクトップのセッションから起動してください。
</translation>
    </message>
</context>
</TS>
