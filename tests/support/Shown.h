#pragma once
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

// The visible buttons, labels and combo boxes of a shown window that are smaller than
// their text needs, each named by its text (a combo box by its current text).
inline QStringList CutTexts(const QWidget& window)
{
    QStringList cut;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
        else if (const auto* l = qobject_cast<const QLabel*>(w))
            text = l->text();
        else if (const auto* c = qobject_cast<const QComboBox*>(w))
            text = c->currentText();
        else
            continue;
        if (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height())
            cut << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text);
    }
    return cut;
}
