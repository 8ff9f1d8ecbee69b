/*
 * Copies a grid's model and record set into a plain ShownSheet value, and reduces a grid to a
 * SheetView of column titles and row IDs. Rows are read in the model's order: each cell's text
 * comes from the model, and its stored value comes from the record set by field index. A missing
 * or closed record set gives columns without fields and null values, while the texts and footers
 * still come from the model.
 */
#include "paysheet/ShownSheet.h"

#include "platform/grid/DBGrid.h"

namespace paysheet {

bool ShownSheet::hasFooter() const
{
    // True as soon as any column has a footer kind other than None.
    for (const ShownColumn& c : columns)
        if (c.footer != grid::FooterKind::None)
            return true;
    return false;
}

int ShownSheet::columnOfField(const QString& field) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

ShownSheet ReadShownSheet(const grid::RecordSetModel& model, int ownRowHeight)
{
    ShownSheet sheet;
    sheet.rowHeight = ownRowHeight;
    const db::RecordSet* rs = model.recordSet();
    // The record set may be absent; then the sheet is marked not open.
    sheet.open = rs && rs->isOpen();
    const int cols = model.columnCount();
    std::vector<int> fieldOf(cols, -1);
    for (int c = 0; c < cols; ++c) {
        const grid::Column& g = model.columns().at(c);
        ShownColumn col;
        col.field = g.fieldName;
        col.title = g.title;
        col.group = g.group();
        col.caption = g.caption();
        col.width = g.shownWidth();
        col.alignment = g.alignment;
        col.visible = g.visible;
        col.footer = g.footer;
        col.footerFormat = g.footerFormat;
        // fieldOf maps each model column to its record set field, or -1 when the set is closed or
        // has no such field; the row loop below depends on it.
        fieldOf[c] = sheet.open ? rs->fieldIndex(g.fieldName) : -1;
        col.hasField = fieldOf[c] >= 0;
        if (col.hasField) {
            col.type = rs->fieldType(fieldOf[c]);
            // The column's own display format takes precedence, and the field's format is used
            // only when the column has none.
            col.format = g.displayFormat.isEmpty() ? rs->displayFormat(fieldOf[c]) : g.displayFormat;
        } else {
            col.format = g.displayFormat;
        }
        sheet.columns.push_back(std::move(col));
        sheet.footerTexts << model.footerText(c);
        sheet.footerValues.push_back(model.footerValue(c));
    }
    const int rows = model.rowCount();
    sheet.texts.reserve(rows);
    sheet.values.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList texts;
        texts.reserve(cols);
        std::vector<QVariant> values(cols);
        for (int c = 0; c < cols; ++c) {
            texts << model.cellText(r, c);
            // Cells whose column has no field keep the null QVariant they were created with.
            if (fieldOf[c] >= 0)
                values[c] = rs->valueAt(r, fieldOf[c]);
        }
        sheet.texts.push_back(std::move(texts));
        sheet.values.push_back(std::move(values));
    }
    return sheet;
}

ShownSheet ReadShownSheet(const grid::DBGrid& grid)
{
    return ReadShownSheet(grid.model(), grid.ownRowHeight());
}

payroll::SheetView ViewOf(const grid::DBGrid& grid)
{
    payroll::SheetView view;
    const grid::RecordSetModel& model = grid.model();
    for (int c = 0; c < model.columnCount(); ++c) {
        const grid::Column& g = model.columns().at(c);
        view.columns.push_back({g.fieldName, g.title, g.visible});
    }
    const db::RecordSet* rs = model.recordSet();
    if (rs && rs->isOpen()) {
        // Model row r is read at record set row r. When there is no ID field, the order stays
        // empty.
        const int id = rs->fieldIndex(QStringLiteral("ID"));
        for (int r = 0; id >= 0 && r < model.rowCount(); ++r)
            view.order.push_back(rs->valueAt(r, id).toLongLong());
    }
    return view;
}

} // namespace paysheet
