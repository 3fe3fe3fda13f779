// Every status text of the program and every line the fetch writes to the trace, byte for byte
// as the user sees them (UTF-8 here; the trace takes them in CP932). The failures of the socket
// layer and of the log file carry messages of their own, which the status field shows as they
// stand.
#pragma once

namespace Texts {

// What the fetch waits for in the received text.
inline constexpr char passwordPrompt[] = "Password: ";
inline constexpr char commandPrompt[] = "\r\n> ";

// A wait field that holds no usable wait: the fetch does not start.
inline constexpr char timeOut1OutOfRange[] =
    "受信開始待ち時間[ms]は1から3600000までの整数で指定してください";
inline constexpr char timeOut2OutOfRange[] =
    "受信間隔待ち時間[ms]は1から3600000までの整数で指定してください";

// The start, the connection and the negotiation (state 1).
inline constexpr char negotiationStarted[] = "telnetネゴシエーション開始";
inline constexpr char negotiating[] = "telnetネゴシエーション中";
inline constexpr char negotiationReceived[] = "telnetネゴシエーション受信";
inline constexpr char noAnswer[] = "応答無し-60秒お待ちください";
inline constexpr char connected[] = "正常接続";
inline constexpr char ended[] = "終了しました";
inline constexpr char errorOccurred[] = "エラーが発生しました";

// The login (states 2 and 3).
inline constexpr char connecting[] = "接続中";
inline constexpr char passwordPromptReceived[] = "パスワードプロンプト受信";
inline constexpr char connectionFailed[] = "接続失敗";
inline constexpr char waitingPrompt1[] = "プロンプト待ち(1)";
inline constexpr char promptReceived[] = "プロンプト受信";
inline constexpr char promptReceived1[] = "プロンプト受信(1)";
inline constexpr char loginFailed[] = "ログインに失敗しました";

// The console commands (states 4 and 5).
inline constexpr char waitingPrompt2[] = "プロンプト待ち(2)";
inline constexpr char promptReceived2[] = "プロンプト受信(2)";
inline constexpr char consoleLinesFailed[] = "console linesコマンドに失敗しました";
inline constexpr char waitingPrompt3[] = "プロンプト待ち(3)";
inline constexpr char promptReceived3[] = "プロンプト受信(3)";
inline constexpr char consoleColumnsFailed[] = "console columnsコマンドに失敗しました";

// The log (state 6).
inline constexpr char receivingLog[] = "ログ受信中";
inline constexpr char writingLog[] = "ログを書き出しています";
inline constexpr char logWritten[] = "ログ書き出し終了";
inline constexpr char noWholeLine[] = "ログ受信失敗-Kelmora.txtは変更していません";
inline constexpr char logCutShort[] = "ログが途中で途切れました-Kelmora.txtは変更していません";

// A reply past its bounds (in any state): too many bytes, or sent for too long.
inline constexpr char replyTooLarge[] = "受信データが大きすぎます-Kelmora.txtは変更していません";
inline constexpr char replyTooLong[] = "受信に時間がかかりすぎました-Kelmora.txtは変更していません";

// A router reached over SSH (ssh:// addresses): the start, and the ends before its console.
inline constexpr char sshStarted[] = "SSH接続開始";
inline constexpr char hostKeyUnknown[] =
    "ホスト鍵が未登録です-一度画面から接続して登録してください";
inline constexpr char hostKeyDeclined[] = "ホスト鍵を登録しなかったため接続を中止しました";
inline constexpr char hostKeyChanged[] = "ホスト鍵が変わっています-接続を中止しました";
inline constexpr char hostKeyUnchecked[] = "ホスト鍵を確認できません";
inline constexpr char hostKeyRevoked[] = "ホスト鍵が失効しています-接続を中止しました";
inline constexpr char sshLoginFailed[] = "SSH認証に失敗しました";
inline constexpr char sshNoShell[] = "SSHシェルを開けませんでした";
inline constexpr char sshHungUp[] = "SSHサーバーが切断しました";
inline constexpr char sshFailed[] = "SSH接続に失敗しました";
// Past the key exchange the server left a request unanswered (the trace says which and how long).
inline constexpr char sshNotAnswering[] = "SSHサーバーが応答しません";
// libssh refused an option of the session before anything was sent (the trace says which).
inline constexpr char sshOptionRefused[] = "SSHの設定をlibsshが受け付けませんでした";
// The login succeeded and the shell opened, but its console never showed the prompt.
inline constexpr char sshNoPrompt[] = "SSHシェルからプロンプトが来ません";
// The SshAlgorithms setting cannot be used: what is wrong with it follows.
inline constexpr char sshAlgorithmsInvalid[] = "SshAlgorithmsの値が正しくありません: %1";
inline constexpr char sshAlgorithmKindUnknown[] =
    "「%1」は使える種類ではありません (KexAlgorithms, HostKeyAlgorithms, Ciphers, MACs)";
inline constexpr char sshAlgorithmsEmpty[] = "%1に名前がありません";
inline constexpr char sshAlgorithmUnsupported[] = "%1の%2には対応していません";
inline constexpr char sshAlgorithmsNoneLeft[] = "%1が空になります";
// The server offers nothing we offer of one kind; the trace then shows its offer (the kind's
// words, the names) and what it takes to reach it.
inline constexpr char sshNoCommonAlgorithm[] = "SSHサーバーと共通の方式がありません";
inline constexpr char sshServerOffer[] = "サーバーの%1: %2";
inline constexpr char sshAlgorithmToAdd[] = "足りない方式: %1 (SshAlgorithms=%2=+%1 で使えます)";
inline constexpr char sshAlgorithmNotInLibssh[] =
    "足りない方式: %1 (このプログラムのlibsshが対応していないため使えません)";
// Nothing in common, and what the server needs can be allowed: the setting that allows it (an
// unattended run, or a window whose offer was declined), or libssh has none of it at all.
inline constexpr char sshAlgorithmsToSet[] = "SSHサーバーと共通の方式がありません-設定ファイルの["
                                             "Setup]にSshAlgorithms=%1 と書けば接続できます";
inline constexpr char sshAlgorithmsNotSupported[] = "SSHサーバーの方式に対応していません: %1";
// The window's offer was taken: the setting now holds this, and the fetch runs again.
inline constexpr char sshAlgorithmsAllowed[] = "SshAlgorithms=%1 を設定に追加しました";
inline constexpr char sshKindKex[] = "鍵交換方式";
inline constexpr char sshKindHostKeys[] = "ホスト鍵方式";
inline constexpr char sshKindCiphers[] = "暗号方式";
inline constexpr char sshKindMacs[] = "MAC方式";

// The failure display's words for the two numbers of the failure notification.
inline constexpr char telnetInUse[] = "telnetが使用中です";
inline constexpr char telnetNotAnswering[] = "telnetが応答しません";

// A settings file that cannot be written: the file, then the system's reason.
inline constexpr char settingsNotWritten[] = "設定ファイル「%1」に書き込めません: %2";
// A settings file named with --settings that this run cannot use: the file, and for one that
// cannot be read the system's reason. A missing file, or one without an address, stops an
// unattended run: it would dial an address nobody gave it.
inline constexpr char settingsNotRead[] = "設定ファイル「%1」を読み込めません: %2";
inline constexpr char settingsMissing[] = "設定ファイル「%1」がありません";
inline constexpr char settingsWithoutAddress[] = "設定ファイル「%1」にIPAddressがありません";
// The option used wrongly.
inline constexpr char settingsOptionWithoutFile[] =
    "--settingsの後に設定ファイルの名前がありません";
inline constexpr char settingsOptionTwice[] = "--settingsが2回指定されています";
// The run's outcome file beside the settings that could not be written: the file, the reason.
inline constexpr char runRecordNotWritten[] = "実行結果ファイル「%1」に書き込めません: %2";

// Lines only the trace shows.
namespace TraceOnly {
inline constexpr char timeout[] = "タイムアウト";
inline constexpr char bytesReceived[] = "受信バイト数: ";
inline constexpr char received[] = "受信文字列:";
inline constexpr char sent[] = "送信文字列:";
inline constexpr char nulRemoved[] = "Null削除";
inline constexpr char disconnected[] = "終了のため切断しました";
inline constexpr char error[] = "エラー発生";
inline constexpr char loginFailed[] = "ログイン失敗";
inline constexpr char consoleLinesFailed[] = "console linesコマンド失敗";
inline constexpr char consoleColumnsFailed[] = "console columnsコマンド失敗";
inline constexpr char notWrittenPart[] = "行の途中で途切れたため書き出さない部分:";
inline constexpr char noWholeLine[] = "ログ受信失敗";
inline constexpr char logCutShort[] = "ログが途中で途切れたため書き出しません";
// Which bound ended the reply: the size in MiB, the time in seconds.
inline constexpr char replyTooLarge[] = "受信データが上限の%1MiBを超えたため切断します";
inline constexpr char replyTooLong[] = "受信時間が上限の%1秒を超えたため切断します";
// An SSH request the server left unanswered, and for how many seconds.
inline constexpr char sshRequestUnanswered[] = "SSHサーバーが%1に%2秒応答しません";
inline constexpr char sshRequestAuth[] = "認証";
inline constexpr char sshRequestChannel[] = "セッションチャネルの要求";
inline constexpr char sshRequestPty[] = "端末(PTY)の要求";
inline constexpr char sshRequestShell[] = "シェルの要求";
} // namespace TraceOnly

} // namespace Texts
