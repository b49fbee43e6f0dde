/*
 * Keeps the heat map's cells and labels for QML and signals only real differences.
 */
#include "features/analytics/analytics_heat_map.h"

#include "core/mail/mail_intelligence.h"

AnalyticsHeatMap::AnalyticsHeatMap(QObject *parent)
    : QObject(parent)
{
}

QStringList AnalyticsHeatMap::hourMarks() const
{
    return { hourLabel(0), hourLabel(6), hourLabel(12), hourLabel(18) };
}

bool AnalyticsHeatMap::update(
    const QList<HeatCell> &cells, const QStringList &weekdayNames, const QString &peakLabel)
{
    const bool cellsChanged = cells != _cells.rows();
    if (cellsChanged)
        _cells.setRows(cells);
    // A change of cells alone returns here without changed(): the view learns of it through the
    // cell model that setRows() filled.
    if (weekdayNames == _weekdayNames && peakLabel == _peakLabel)
        return cellsChanged;
    _weekdayNames = weekdayNames;
    _peakLabel = peakLabel;
    emit changed();
    return true;
}
