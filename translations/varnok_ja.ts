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
    <name>Fleet</name>
    <message>
        <source>%1: no such file or folder</source>
        <translation>%1: そのようなファイルやフォルダーはありません</translation>
    </message>
</context>
<context>
    <name>FleetWindow</name>
    <message numerus="yes">
        <source>%n routers — varnok-view</source>
        <translation>
            <numerusform>%n台のルーター — varnok-view</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 — varnok-view</source>
        <translation>%1 — varnok-view</translation>
    </message>
    <message>
        <source>Timeline by router</source>
        <translation>タイムライン: ルーター別</translation>
    </message>
    <message>
        <source>Timeline by kind</source>
        <translation>タイムライン: 種類別</translation>
    </message>
    <message>
        <source>Stale when not grown for</source>
        <translation>停滞とみなす増えない時間</translation>
    </message>
    <message>
        <source> min</source>
        <translation>分</translation>
    </message>
    <message>
        <source>twice the timer, else 2 h</source>
        <translation>タイマーの2倍 (不明なら2時間)</translation>
    </message>
    <message>
        <source>A log that has not grown for longer than this is marked stale</source>
        <translation>この時間より長く増えていないログに停滞の印を付けます</translation>
    </message>
    <message>
        <source>%1 of %2 routers — %L3 lines, %L4 kinds</source>
        <translation>%2台中%1台のルーター — %L3行、%L4種類</translation>
    </message>
    <message>
        <source>; %L1 shown</source>
        <translation>、%L1行を表示</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Next match</source>
        <translation>次の一致</translation>
    </message>
    <message>
        <source>Previous match</source>
        <translation>前の一致</translation>
    </message>
    <message>
        <source>Go to date and time</source>
        <translation>日時へ移動</translation>
    </message>
    <message>
        <source>Not a date and time: %1</source>
        <translation>日時ではありません: %1</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Searching once the indexes are whole…</source>
        <translation>すべての索引ができしだい検索します…</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>検索中…</translation>
    </message>
    <message>
        <source>No match</source>
        <translation>一致なし</translation>
    </message>
    <message>
        <source>%1, but the expression gave up on some lines (too long or too complex)</source>
        <translation>%1 (ただし、長すぎるか複雑すぎる行の一部は正規表現で調べきれませんでした)</translation>
    </message>
    <message>
        <source>Reading a file failed; the counts are of the part read</source>
        <translation>読めないファイルがありました。件数は読めた部分のものです</translation>
    </message>
    <message>
        <source>Searching… %1 so far</source>
        <translation>検索中… ここまで%1</translation>
    </message>
    <message>
        <source>%1 — number %L2 of them</source>
        <translation>%1 — そのうち%L2番目</translation>
    </message>
    <message>
        <source>%1 — number %L2 of them, from the end</source>
        <translation>%1 — そのうち%L2番目（末尾から折り返し）</translation>
    </message>
    <message>
        <source>%1 — number %L2 of them, from the top</source>
        <translation>%1 — そのうち%L2番目（先頭から折り返し）</translation>
    </message>
    <message>
        <source>No line at or after that time</source>
        <translation>その日時以降の行がありません</translation>
    </message>
    <message>
        <source>%1, line %L2: the earliest at or after %3</source>
        <translation>%1 の%L2行目: %3以降で最も早い行</translation>
    </message>
    <message>
        <source>1 line copied</source>
        <translation>1行をコピーしました</translation>
    </message>
    <message>
        <source>%L1 lines copied</source>
        <translation>%L1行をコピーしました</translation>
    </message>
    <message>
        <source>Indexing</source>
        <translation>索引作成中</translation>
    </message>
</context>
<context>
    <name>GoToTime</name>
    <message>
        <source>Go to date and time</source>
        <translation>日時へ移動</translation>
    </message>
    <message>
        <source>Date and time (YYYY/MM/DD hh:mm:ss; the time may be left out):</source>
        <translation>日時 (YYYY/MM/DD hh:mm:ss、時刻は省略可):</translation>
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
    <name>KindTable</name>
    <message>
        <source>Undated lines (prompt, command echo)</source>
        <translation>日時のない行 (プロンプト、コマンドのエコー)</translation>
    </message>
    <message>
        <source>Separator: log cleared or a gap</source>
        <translation>区切り: ログの消去または欠落</translation>
    </message>
    <message>
        <source>Other kinds</source>
        <translation>その他の種類</translation>
    </message>
</context>
<context>
    <name>KindsPanel</name>
    <message>
        <source>Kind</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>行数</translation>
    </message>
</context>
<context>
    <name>LineMatcher</name>
    <message>
        <source>Nothing to search for</source>
        <translation>検索する文字列がありません</translation>
    </message>
    <message>
        <source>A line end cannot be searched for: every line is searched alone</source>
        <translation>改行は検索できません: 行ごとに検索します</translation>
    </message>
    <message>
        <source>Not a regular expression: %1</source>
        <translation>正規表現ではありません: %1</translation>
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
    <name>LogReader</name>
    <message>
        <source>%1: no such file</source>
        <translation>%1: ファイルがありません</translation>
    </message>
    <message>
        <source>%1 is a folder, not a log file</source>
        <translation>%1 はフォルダです。ログファイルではありません</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 を読めません: %2</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 は通常のファイルではありません</translation>
    </message>
</context>
<context>
    <name>LogSession</name>
    <message>
        <source>%1: reading stopped with an error; the lines before it are shown</source>
        <translation>%1: 読み込み中にエラーが起きました。それより前の行を表示しています</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>… %L1 bytes in all; Ctrl+C copies the whole line</source>
        <translation>… 全%L1バイト（Ctrl+Cで行全体をコピー）</translation>
    </message>
    <message>
        <source> log cleared or a gap </source>
        <translation> ログの消去または欠落 </translation>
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
    <message>
        <source>the run record %1 could not be written: %2</source>
        <translation>実行結果ファイル %1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>the stored key %1 (%2, line %3) is not the server&apos;s %4; once the change is confirmed, remove it with: %5</source>
        <translation>登録済みの鍵 %1 (%2 の%3行目) はサーバーの鍵 %4 と違います。鍵が替わったことを確かめてから、次のコマンドで削除してください: %5</translation>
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
    <name>RoutersPanel</name>
    <message>
        <source>%1 min</source>
        <translation>%1分</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1時間</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1時間%2分</translation>
    </message>
    <message>
        <source>Router</source>
        <translation>ルーター</translation>
    </message>
    <message>
        <source>Last run</source>
        <translation>前回の実行</translation>
    </message>
    <message>
        <source>Newest line</source>
        <translation>最新の行</translation>
    </message>
    <message>
        <source>Last 24 h</source>
        <translation>過去24時間</translation>
    </message>
    <message>
        <source>Stale</source>
        <translation>停滞</translation>
    </message>
    <message>
        <source>All routers</source>
        <translation>すべてのルーター</translation>
    </message>
    <message>
        <source>no run yet</source>
        <translation>まだ実行されていません</translation>
    </message>
    <message>
        <source>run file unreadable: %1</source>
        <translation>実行記録を読めません: %1</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1 失敗: %2</translation>
    </message>
    <message>
        <source>%1 ok</source>
        <translation>%1 成功</translation>
    </message>
    <message>
        <source>no dated line</source>
        <translation>日付のある行がありません</translation>
    </message>
    <message>
        <source>not grown for over %1</source>
        <translation>%1以上増えていません</translation>
    </message>
    <message>
        <source>The log last grew at %1</source>
        <translation>ログが最後に増えたのは %1 です</translation>
    </message>
    <message>
        <source>All routers (%1)</source>
        <translation>すべてのルーター (%1)</translation>
    </message>
</context>
<context>
    <name>RunRecord</name>
    <message>
        <source>the file is empty</source>
        <translation>ファイルが空です</translation>
    </message>
    <message>
        <source>the file is too large to be a run record</source>
        <translation>実行記録としては大きすぎるファイルです</translation>
    </message>
    <message>
        <source>the file is not UTF-8 text</source>
        <translation>ファイルが UTF-8 のテキストではありません</translation>
    </message>
    <message>
        <source>%1 has an unusable value: %2</source>
        <translation>%1 の値が使えません: %2</translation>
    </message>
    <message>
        <source>the file has no [LastRun] section</source>
        <translation>ファイルに [LastRun] セクションがありません</translation>
    </message>
    <message>
        <source>the file does not say how the run ended (no Result)</source>
        <translation>実行の結果が書かれていません (Result がありません)</translation>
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
    <message>
        <source>Only</source>
        <comment>short for: matching lines only</comment>
        <translation>のみ</translation>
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
    <name>SettingsNotice</name>
    <message>
        <source>Check the file named with --settings: its name, that it is a file and not a folder, and that you may read it; then start the program again.

Until then the window shows the defaults and does not write that file when it closes. To fetch the log now, enter the router&apos;s address before pressing 実行.</source>
        <translation>--settingsで指定したファイルの名前、フォルダではなくファイルであること、読み取りの権限があることを確かめてから、もう一度起動してください。

それまで画面は初期値のままで、閉じてもそのファイルには書き込みません。今ログを取得するときは、ルーターのIPアドレスを入力してから「実行」を押してください。</translation>
    </message>
</context>
<context>
    <name>SshAlgorithmsQuestion</name>
    <message>
        <source>Older SSH algorithms</source>
        <translation>古いSSH方式</translation>
    </message>
    <message>
        <source>The router %1 offers only older SSH algorithms, which are not used unless allowed.</source>
        <translation>ルーター %1 は古いSSH方式しか使えません。古い方式は許可しない限り使いません。</translation>
    </message>
    <message>
        <source>%1

Allow them for this router? Its settings file then holds:
SshAlgorithms=%2</source>
        <translation>%1

このルーターにこれらの方式を許可しますか? 設定ファイルには次のように書かれます:
SshAlgorithms=%2</translation>
    </message>
    <message>
        <source>Allow and connect</source>
        <translation>許可して接続</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>TimelineWidget</name>
    <message>
        <source>Whole span</source>
        <translation>全期間</translation>
    </message>
    <message>
        <source>Show every time again (Escape, or a double click on the timeline)</source>
        <translation>すべての期間を再び表示します（Escキー、またはタイムラインをダブルクリック）</translation>
    </message>
    <message>
        <source>No dated lines to show</source>
        <translation>表示する日時付きの行がありません</translation>
    </message>
    <message>
        <source>%L1 lines dated before the span shown (%2); a click goes to the first</source>
        <translation>表示中の期間より前の日時の行が%L1行あります（%2）。クリックで最初の行へ移動します</translation>
    </message>
    <message>
        <source>%L1 lines dated after the span shown (%2); a click goes to the first</source>
        <translation>表示中の期間より後の日時の行が%L1行あります（%2）。クリックで最初の行へ移動します</translation>
    </message>
    <message>
        <source>%1: %L2 lines</source>
        <translation>%1: %L2行</translation>
    </message>
    <message numerus="yes">
        <source>%n days %1</source>
        <translation>
            <numerusform>%n日 %1</numerusform>
        </translation>
    </message>
    <message>
        <source>The most lines in one column; each column is %1 (h:mm:ss) of time</source>
        <translation>1列あたりの最多行数。1列は%1（時:分:秒）の期間です</translation>
    </message>
</context>
<context>
    <name>ViewerWindow</name>
    <message>
        <source>%1 — varnok-view</source>
        <translation>%1 — varnok-view</translation>
    </message>
    <message>
        <source>The viewer waits for the file to appear.</source>
        <translation>ファイルが現れるまで待ちます。</translation>
    </message>
    <message>
        <source>%1 — %L2 lines, %L3 kinds</source>
        <translation>%1 — %L2行、%L3種類</translation>
    </message>
    <message>
        <source>; %L1 shown</source>
        <translation>、%L1行を表示</translation>
    </message>
    <message>
        <source>; %L1 added by the last fetch</source>
        <translation>、前回の取得で%L1行追加</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Next match</source>
        <translation>次の一致</translation>
    </message>
    <message>
        <source>Previous match</source>
        <translation>前の一致</translation>
    </message>
    <message>
        <source>Go to date and time</source>
        <translation>日時へ移動</translation>
    </message>
    <message>
        <source>Not a date and time: %1</source>
        <translation>日時ではありません: %1</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>1 match</source>
        <translation>1件</translation>
    </message>
    <message>
        <source>%L1 matches</source>
        <translation>%L1件</translation>
    </message>
    <message>
        <source>in 1 line</source>
        <translation>1行</translation>
    </message>
    <message>
        <source>in %L1 lines</source>
        <translation>%L1行</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>a count of matches, then of lines</comment>
        <translation>%2で%1一致</translation>
    </message>
    <message>
        <source>Searching once the index is whole…</source>
        <translation>索引ができしだい検索します…</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>検索中…</translation>
    </message>
    <message>
        <source>Searching… %1 so far</source>
        <translation>検索中… ここまで%1</translation>
    </message>
    <message>
        <source>%1, but the expression gave up on some lines (too long or too complex)</source>
        <translation>%1 (ただし、長すぎるか複雑すぎる行の一部は正規表現で調べきれませんでした)</translation>
    </message>
    <message>
        <source>No match</source>
        <translation>一致なし</translation>
    </message>
    <message>
        <source>Reading the file failed; the counts are of the part read</source>
        <translation>ファイルを読めませんでした。件数は読めた部分のものです</translation>
    </message>
    <message>
        <source>%1 — number %L2 of them</source>
        <translation>%1 — そのうち%L2番目</translation>
    </message>
    <message>
        <source>%1 — number %L2 of them, from the end</source>
        <translation>%1 — そのうち%L2番目（末尾から折り返し）</translation>
    </message>
    <message>
        <source>%1 — number %L2 of them, from the top</source>
        <translation>%1 — そのうち%L2番目（先頭から折り返し）</translation>
    </message>
    <message>
        <source>No line at or after that time</source>
        <translation>その日時以降の行がありません</translation>
    </message>
    <message>
        <source>Line %L1: the earliest at or after %2</source>
        <translation>%L1行目: %2以降で最も早い行</translation>
    </message>
    <message>
        <source>1 line copied</source>
        <translation>1行をコピーしました</translation>
    </message>
    <message>
        <source>%L1 lines copied</source>
        <translation>%L1行をコピーしました</translation>
    </message>
    <message>
        <source>Indexing</source>
        <translation>索引作成中</translation>
    </message>
    <message>
        <source>Searching</source>
        <translation>検索中</translation>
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
        <source>Marks a router&apos;s log stale when it has not grown for MINUTES (default: twice its timer&apos;s interval, else 2 hours).</source>
        <translation>ルーターのログが MINUTES 分増えていないとき停滞の印を付けます (省略時: タイマーの間隔の2倍、不明なら2時間)。</translation>
    </message>
    <message>
        <source>MINUTES</source>
        <translation>MINUTES</translation>
    </message>
    <message>
        <source>No Kelmora.txt there, nor one level down.</source>
        <translation>そこにも一階層下にも Kelmora.txt がありません。</translation>
    </message>
    <message>
        <source>The log to show (default: Kelmora.txt). A FOLDER (each */Kelmora.txt one level down, and its own) or several files: many routers&apos; logs in one window.</source>
        <translation>表示するログ (省略時: Kelmora.txt)。フォルダー (一階層下の各 */Kelmora.txt とフォルダー自身のもの) または複数のファイルなら、複数のルーターのログを一つのウィンドウに表示します。</translation>
    </message>
    <message>
        <source>[FILE | FOLDER | FILE FILE…]</source>
        <translation>[ファイル | フォルダー | ファイル ファイル…]</translation>
    </message>
</context>
</TS>
