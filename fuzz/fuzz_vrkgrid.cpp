// A .vrk opened while the configuration's grids are showing: the file goes
// into the data module with the grid models attached (as the main window
// has them), every cell of every grid is read, then the configuration is
// saved and opened again.
//
// Promises checked: the models' row counts follow their tables through the
// reset a load makes, loaded or not; every cell answers without reading
// past its table; what was loaded saves and loads back with the same cells.
#include "Fuzzappdata.h"
#include "Fuzzentries.h"
#include "Fuzzinput.h"

#include "Ugridmodels.h"

#include <QAbstractItemModel>

#include <memory>

namespace {

struct TGrids {
    std::unique_ptr<TCardsModel> Cards;
    std::unique_ptr<THolidaysModel> Holidays;
    std::unique_ptr<TTimeZonesModel> TimeZones;
    std::unique_ptr<TLinksModel> Links;
};

TGrids& Grids(TAppData& d)
{
    static TGrids g{std::make_unique<TCardsModel>(d), std::make_unique<THolidaysModel>(d),
                    std::make_unique<TTimeZonesModel>(d), std::make_unique<TLinksModel>(d)};
    return g;
}

// Reads every cell the way the grid's view does; a hash of the texts so
// that two loads of one file can be compared.
size_t ReadAll(const QAbstractItemModel& m, int rows)
{
    FUZZ_CHECK(m.rowCount() == rows);
    size_t hash = 0;
    for (int c = 0; c < m.columnCount(); ++c) {
        FUZZ_CHECK(m.headerData(c, Qt::Horizontal).isValid());
        for (int r = 0; r < rows; ++r) {
            const QModelIndex i = m.index(r, c);
            hash = hash * 31 + qHash(m.data(i, Qt::DisplayRole).toString());
            m.data(i, Qt::BackgroundRole);
            m.data(i, Qt::TextAlignmentRole);
            m.data(i, GridRole::Bold);
        }
    }
    // Past the last row: nothing, and no read beyond the table.
    FUZZ_CHECK(!m.data(m.index(rows, 0), Qt::DisplayRole).isValid());
    return hash;
}

size_t ReadGrids(TAppData& d)
{
    TGrids& g = Grids(d);
    return ReadAll(*g.Cards, d.cdsCards.RecordCount()) ^ (ReadAll(*g.Holidays, d.cdsHolidays.RecordCount()) << 1) ^
           (ReadAll(*g.TimeZones, d.cdsTimeZones.RecordCount()) << 2) ^
           (ReadAll(*g.Links, d.cdsLinks.RecordCount()) << 3);
}

}  // namespace

int FuzzVrkGrid(const uint8_t* data, size_t size)
{
    TAppData& d = FuzzAppData();
    Grids(d);
    FuzzTakeMessages();
    QString path = FuzzWriteScratch(QStringLiteral("grid.vrk"), data, size);
    const bool loaded = d.LoadFromFile(path);
    FuzzTakeMessages();
    const size_t first = ReadGrids(d);
    if (!loaded)
        return 0;
    QString again = FuzzScratch(QStringLiteral("grid-again.vrk"));
    FUZZ_CHECK(d.SaveToFile(again));
    d.NewConfig(VRK_MIN_CELLS, VRK_MIN_CELLS);
    ReadGrids(d);
    FUZZ_CHECK(d.LoadFromFile(again));
    FUZZ_CHECK(ReadGrids(d) == first);
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzVrkGrid)
