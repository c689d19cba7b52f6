#pragma once
// Pagination, the layout's second pass: the printed bands go onto pages in
// order, with the page header and footer on every page they belong on, a
// new page for a band that starts one or does not fit, and a keep-together
// group moved whole to the next page when it fits on one. [Page] and
// [TotalPages] are known only then, so texts holding them are laid out
// again on each page.
#include <QChar>
#include <QList>
#include <QMap>
#include <QString>
#include <vector>

#include "prepared.h"
#include "render.h"
#include "template.h"

namespace vn::report {

// Marks for [Page] and [TotalPages] in a printed text until the pages are
// counted.
inline constexpr QChar kPageMark(0xE000);
inline constexpr QChar kTotalMark(0xE001);

// A text holding page marks, laid out again on each page.
struct PageText {
    QString text;
    FontSpec font;
    double width = 0;
    QString align;
    bool wrap = true;
};

// A printed band: its final height and its items.
struct Block {
    double height = 0;           // -1: hidden, not printed
    QList<PreparedItem> items;   // x from the page's left edge, y from the band's top
    QMap<int, PageText> pageTexts;   // by item index
    bool startNewPage = false;
    int keepGroup = 0;           // blocks of one group (not 0) go on one page when they fit
};

// The page header and footer, printed once and placed on each page.
struct PageBands {
    Block header, footer;
    const Band *headerBand = nullptr, *footerBand = nullptr;   // null: none
};

// Places `blocks` (their items are given away) and the page bands on pages
// of the size and margins of `settings`, appended to r.pages.
void paginate(const PageSettings &settings, std::vector<Block> &blocks, PageBands &pageBands, PreparedReport &r);

} // namespace vn::report
