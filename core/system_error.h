#pragma once
// Japanese words for the system errors a user meets in file operations, used in FileError
// messages in place of the C library's English text.
#include <string>

namespace scriv {

// "ファイルが見つかりません", "アクセスが拒否されました", "ディスクの空き容量が足りません",
// "フォルダーです", ...; an error without its own words gives "システムエラー (番号 N)".
std::string SystemErrorText(int err);

}  // namespace scriv
