<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>ClientSocket</name>
    <message>
        <source>Socket error %1 on %2</source>
        <translation>ソケットエラー %1 (%2)</translation>
    </message>
    <message>
        <source>Cannot make a socket (socket error %1)</source>
        <translation>ソケットを作成できません (ソケットエラー %1)</translation>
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
