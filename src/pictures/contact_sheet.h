// A contact sheet: every picture of a set with its number and name, as many
// to an A4 page as fit, drawn once and written as PDF or as PNG pages.
#pragma once

#include <string>
#include <vector>

namespace vantrel::pictures {

struct SheetEntry {
  int number = 0;
  std::string name;     // UTF-8
  std::string picture;  // pictureBytes
};

enum class SheetFormat { Pdf, Png };

constexpr int sheetPngDpi = 150;

// The title heads every page. PDF: one file of all pages; PNG: one image a
// page at sheetPngDpi.
std::vector<std::string> ContactSheet(const std::string& title,
                                      const std::vector<SheetEntry>& entries,
                                      SheetFormat format);

// How many pictures one page holds.
int PicturesPerSheetPage();

}  // namespace vantrel::pictures
