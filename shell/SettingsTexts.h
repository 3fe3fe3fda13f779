// The status texts about the settings file that the window and an unattended run show, beside
// fetch/StatusTexts.h's (UTF-8 here; the trace takes them in CP932).
#pragma once

namespace Texts {

// A name whose bytes are not UTF-8 would reach another file than the one named.
inline constexpr char settingsNameNotText[] =
    "--settingsの名前「%1」にUTF-8でないバイトがあり、そのファイルを開けません: "
    "フォルダとファイルの"
    "名前をUTF-8の文字だけで付け直してください";

// 実行 pressed while the address field still holds the default that a named file did not give
// (it was missing, had no IPAddress or could not be read): nothing is dialled.
inline constexpr char addressNotGiven[] = "IPアドレスを設定ファイルから読めていません: "
                                          "ルーターのIPアドレスを入力してから実行してください";

} // namespace Texts
