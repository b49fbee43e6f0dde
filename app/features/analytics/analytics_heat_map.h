#pragma once

#include "core/lists/gadget_list_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One hour of one weekday in the heat map (roles of AnalyticsHeatMap::cells).
struct HeatCell
{
    Q_GADGET
    // 0 is Monday 00:00 local time, 167 Sunday 23:00.
    Q_PROPERTY(int slot MEMBER slot)
    Q_PROPERTY(qint64 count MEMBER count)
    // The cell's opacity: of the primary colour, or of the outline colour
    // for an empty cell.
    Q_PROPERTY(double alpha MEMBER alpha)
    // "Mon 09:00 — 4"
    Q_PROPERTY(QString tooltip MEMBER tooltip)

public:
    int slot = 0;
    qint64 count = 0;
    double alpha = 0;
    QString tooltip;

    struct KeyOf
    {
        int operator()(const HeatCell &cell) const { return cell.slot; }
    };
    bool operator==(const HeatCell &) const = default;
};

// The analytics view's heat map: the cells with the labels drawn around
// them, in local time and the interface language.
class AnalyticsHeatMap : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the analytics view")
    // 168 cells, Monday 00:00 first, or none (roles: HeatCell).
    Q_PROPERTY(QAbstractItemModel *cells READ cellModel CONSTANT)
    // Monday first.
    Q_PROPERTY(QStringList weekdayNames READ weekdayNames NOTIFY changed)
    // The hour labels under the grid: 00:00, 06:00, 12:00, 18:00.
    Q_PROPERTY(QStringList hourMarks READ hourMarks CONSTANT)
    // "Peak: Tue, 09:00", or empty without a peak.
    Q_PROPERTY(QString peakLabel READ peakLabel NOTIFY changed)

public:
    explicit AnalyticsHeatMap(QObject *parent = nullptr);

    const GadgetListModel<HeatCell> &cells() const { return _cells; }
    QAbstractItemModel *cellModel() { return &_cells; }
    const QStringList &weekdayNames() const { return _weekdayNames; }
    QStringList hourMarks() const;
    const QString &peakLabel() const { return _peakLabel; }

    // Returns whether anything changed.
    bool update(const QList<HeatCell> &cells, const QStringList &weekdayNames, const QString &peakLabel);

signals:
    void changed();

private:
    GadgetListModel<HeatCell> _cells;
    QStringList _weekdayNames;
    QString _peakLabel;
};
