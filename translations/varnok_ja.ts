<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>ClientSocket</name>
    <message>
        <source>Socket error %1 on %2</source>
        <translation>ソケットエラー %1 (%2)</translation>
    </message>
</context>
<context>
    <name>Guard</name>
    <message>
        <source>Unknown failure</source>
        <translation>原因不明のエラーが発生しました</translation>
    </message>
</context>
<context>
    <name>LogFileAccess</name>
    <message>
        <source>Windows error %1</source>
        <translation>Windowsのエラー %1</translation>
    </message>
</context>
<context>
    <name>Outcome</name>
    <message numerus="yes">
        <source>%n lines added to Kelmora.txt</source>
        <translation>
            <numerusform>Kelmora.txtに%n行を追加しました</numerusform>
        </translation>
    </message>
    <message>
        <source>the log ended without the prompt</source>
        <translation>ログはプロンプトなしで終わりました</translation>
    </message>
    <message>
        <source>the router&apos;s SSH host key is not stored: connect once from the window to check and store it</source>
        <translation>ルーターのSSHホスト鍵が未登録です: 一度画面から接続して確認し、登録してください</translation>
    </message>
</context>
<context>
    <name>ProfileFile</name>
    <message>
        <source>nothing to write</source>
        <translation>書き込む内容がありません</translation>
    </message>
    <message>
        <source>the path has no spelling in the system&apos;s code page</source>
        <translation>パスをシステムのコードページで表せません</translation>
    </message>
    <message>
        <source>a folder has that name</source>
        <translation>同じ名前のフォルダがあります</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>コマンドラインオプションのヘルプを表示する。</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Qt固有のオプションを含むヘルプを表示する。</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>使い方: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[オプション]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>オプション:</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>引数:</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>バージョン情報を表示する。</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>不明なオプション &apos;%1&apos; です。</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>不明なオプションです: %1。</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; の後に値がありません。</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; の後に予期しない値があります。</translation>
    </message>
</context>
<context>
    <name>QLineEdit</name>
    <message>
        <source>&amp;Undo</source>
        <translation>元に戻す(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>やり直す(&amp;R)</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>切り取り(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>すべて選択</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>QWidgetTextControl</name>
    <message>
        <source>&amp;Undo</source>
        <translation>元に戻す(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>やり直す(&amp;R)</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>切り取り(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>Copy &amp;Link Location</source>
        <translation>リンクの場所をコピー(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>すべて選択</translation>
    </message>
</context>
<context>
    <name>SearchBar</name>
    <message>
        <source>Search (Ctrl+F): an address, PPPoE, a date…</source>
        <translation>検索 (Ctrl+F): アドレス、PPPoE、日付など…</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>正規表現</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>大文字と小文字を区別</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>前へ</translation>
    </message>
    <message>
        <source>Previous match (Shift+F3)</source>
        <translation>前の一致 (Shift+F3)</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Next match (F3)</source>
        <translation>次の一致 (F3)</translation>
    </message>
    <message>
        <source>Matching lines only</source>
        <translation>一致する行のみ</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>unknown failure</source>
        <translation>原因不明のエラー</translation>
    </message>
</context>
<context>
    <name>libssh</name>
    <message>
        <source>Socket error: disconnected</source>
        <translation>サーバーが接続を切りました</translation>
    </message>
</context>
<context>
    <name>varnok-view</name>
    <message>
        <source>Shows a Varnok log file with search, filters by kind and a timeline.</source>
        <translation>Varnokのログファイルを、検索、種類での絞り込み、タイムラインとともに表示します。</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>The log to show (default: Kelmora.txt).</source>
        <translation>表示するログ (省略時: Kelmora.txt)。</translation>
    </message>
</context>
</TS>
