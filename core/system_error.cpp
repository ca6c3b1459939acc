/*
 * Turns an errno value into a short Japanese message, with the number itself shown for a value
 * that has no case. The text names neither the file nor the operation, so a caller must add them.
 */
#include "core/system_error.h"

#include <cerrno>

namespace scriv {

std::string SystemErrorText(int err) {
  switch (err) {
    case ENOENT: return "ファイルまたはフォルダーが見つかりません";
    case EACCES:
    case EPERM: return "アクセスが拒否されました";
    case EROFS: return "書き込み禁止の場所です";
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines this value, hence the guard; an exhausted quota reads as a full
    // disk.
    case EDQUOT:
#endif
      return "ディスクの空き容量が足りません";
    case EFBIG: return "ファイルが大きすぎます";
    case EISDIR: return "フォルダーです";
    case ENOTDIR: return "途中の名前がフォルダーではありません";
    case ENAMETOOLONG: return "名前が長すぎます";
    case EEXIST: return "同じ名前が既にあります";
    case ELOOP: return "シンボリックリンクが循環しています";
    case EIO: return "装置の入出力エラーです";
    case EMFILE:
    case ENFILE: return "開いているファイルが多すぎます";
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return "ファイルが使用中です";
    case EXDEV: return "別の装置へは移動できません";
    case ENOMEM: return "メモリが足りません";
    default: return "システムエラー (番号 " + std::to_string(err) + ")";
  }
}

}  // namespace scriv
