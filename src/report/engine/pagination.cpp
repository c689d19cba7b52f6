/*
 * Places printed bands on pages in two steps. The first walks the blocks in order and records a
 * page and a height for each, starting pages as needed; only then is the page total known. The
 * second creates the pages with their headers, moves the blocks' items onto them, then adds the
 * footers, so a page's items run header, bands, footer.
 */
#include "pagination.h"

namespace vn::report {

namespace {

// Puts the items of `b` on `page`, `top` mm from the page's top. A
// block placed once (`consume`) gives its items away.
void place(PreparedPage &page, Block &b, double top, int pageNo, int total, bool consume)
{
    for (int i = 0; i < b.items.size(); ++i) {
        // Taken items are moved out but stay in the list until the loop ends, because pageTexts is
        // keyed by item index.
        PreparedItem it = consume ? std::move(b.items[i]) : b.items[i];
        it.rect.translate(0, top);
        const auto pt_ = b.pageTexts.find(i);
        if (pt_ != b.pageTexts.end()) {
            const PageText &pt = pt_.value();
            QString s = pt.text;
            // The numbers differ in width from the marks, so the lines are laid out afresh; the
            // block's height stays as it was.
            s.replace(kPageMark, QString::number(pageNo)).replace(kTotalMark, QString::number(total));
            it.lines = layoutText(s, pt.font, pt.width, pt.align, pt.wrap).lines;
        }
        page.items << std::move(it);
    }
    if (consume)
        b.items.clear();
}

} // namespace

void paginate(const PageSettings &settings, std::vector<Block> &blocks, PageBands &pageBands, PreparedReport &r)
{
    const QSizeF size = settings.pageSize();
    const double top = settings.top, bottom = size.height() - settings.bottom;
    // A hidden band has height -1, which would otherwise shift the first band up by 1 mm.
    const bool hasHeader = pageBands.headerBand && pageBands.header.height >= 0;
    const bool hasFooter = pageBands.footerBand && pageBands.footer.height >= 0;
    struct Pos { int block; int page; double y; };
    QList<Pos> positions;
    int page = 0;
    double y = 0, limit = 0;
    auto startPage = [&] {
        ++page;
        y = top + (hasHeader && (page > 1 || pageBands.headerBand->printOnFirstPage) ? pageBands.header.height : 0);
        limit = bottom - (hasFooter && (page > 1 || pageBands.footerBand->printOnFirstPage) ? pageBands.footer.height : 0);
    };
    // Runs even without blocks, so an empty report still gets one page.
    startPage();
    bool empty = true;
    for (int i = 0; i < int(blocks.size()); ++i) {
        const Block &b = blocks[size_t(i)];
        if (b.startNewPage && !empty) {
            startPage();
            empty = true;
        }
        double need = b.height;
        // The first band of a keep-together group brings the whole group.
        if (b.keepGroup && (i == 0 || blocks[size_t(i - 1)].keepGroup != b.keepGroup)) {
            need = 0;
            for (int j = i; j < int(blocks.size()) && blocks[size_t(j)].keepGroup == b.keepGroup; ++j)
                need += blocks[size_t(j)].height;
        }
        // A group too tall for a fresh page is not moved whole. With 250 mm free on a fresh page,
        // a limit of 280 and y at 200, a group of 100 moves; one of 400 whose first band is 30
        // stays, and its later bands break one by one. The 1e-6 absorbs rounding in the summed
        // heights.
        if (!empty && y + need > limit + 1e-6 && (need <= limit - (top + (hasHeader ? pageBands.header.height : 0)) || y + b.height > limit + 1e-6)) {
            startPage();
            empty = true;
        }
        positions << Pos{i, page, y};
        y += b.height;
        empty = false;
    }
    const int total = page;
    // Room for each page's items, so that the lists do not grow item by item.
    std::vector<qsizetype> counts(size_t(total), 0);
    // Counted before the items are moved out of the blocks below.
    for (const Pos &pos : positions)
        counts[size_t(pos.page - 1)] += blocks[size_t(pos.block)].items.size();
    for (int p = 1; p <= total; ++p) {
        PreparedPage pg;
        pg.size = size;
        pg.items.reserve(counts[size_t(p - 1)] + pageBands.header.items.size() + pageBands.footer.items.size());
        if (hasHeader && (p > 1 || pageBands.headerBand->printOnFirstPage))
            place(pg, pageBands.header, top, p, total, false);
        r.pages << std::move(pg);
    }
    for (const Pos &pos : positions)
        place(r.pages[pos.page - 1], blocks[size_t(pos.block)], pos.y, pos.page, total, true);
    if (hasFooter)
        for (int p = 1; p <= total; ++p)
            if (p > 1 || pageBands.footerBand->printOnFirstPage)
                place(r.pages[p - 1], pageBands.footer, bottom - pageBands.footer.height, p, total, false);
}

} // namespace vn::report
