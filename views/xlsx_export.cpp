#include "views/xlsx_export.h"

#include <xlsxwriter.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/atomic_file.h"
#include "core/codec.h"
#include "core/file_error.h"
#include "core/text.h"
#include "views/export_formats.h"

namespace scriv {

namespace fs = std::filesystem;

std::string WriteXlsxExport(const PlayData& data, const std::string& path) {
  CheckFileName(path);
  const std::string target = ChangeExtension(path, ".xlsx");
  CheckWritableTarget(target);
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  const fs::path tmpDir = fs::temp_directory_path(ec);
  if (ec) throw FileError(target + ": 一時フォルダーがありません (" + ec.message() + ")");
  const std::string temp = (tmpDir / ("scrivlog-xlsx-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(++counter) + ".xlsx"))
                               .string();
  struct Remove {
    std::string p;
    ~Remove() {
      std::error_code e;
      fs::remove(p, e);
    }
  } removeTemp{temp};

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
  if (!book) throw FileError(target + ": " + kXlsxFailedText);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
  lxw_format* twoDecimals = workbook_add_format(book);
  format_set_num_format(twoDecimals, "0.00");
  const auto& titles = SheetTitles();
  for (lxw_col_t c = 0; c < titles.size(); ++c)
    worksheet_write_string(sheet, 0, c, titles[c].c_str(), nullptr);
  lxw_row_t r = 1;
  for (const SheetRow& row : BuildSheetRows(data)) {
    worksheet_write_string(sheet, r, 0, row.time.c_str(), nullptr);
    worksheet_write_number(sheet, r, 1, ParseLeadingDouble(row.shown), twoDecimals);
    worksheet_write_string(sheet, r, 2, DisplayText(row.member).c_str(), nullptr);
    worksheet_write_number(sheet, r, 3, row.chars, nullptr);
    if (!row.text.empty())
      worksheet_write_string(sheet, r, 4, DisplayText(row.text).c_str(), nullptr);
    ++r;
  }
  const lxw_error err = workbook_close(book);
  if (err != LXW_NO_ERROR) throw FileError(target + ": " + lxw_strerror(err));
  WriteFileAtomically(target, ReadWholeFile(temp));
  return target;
}

}  // namespace scriv
