#include "platform/ui/UiHelpers.h"
#include "platform/ui/Ui.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QRegularExpression>
#include <QValidator>
#include <QHBoxLayout>
#include <QPushButton>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace ui {

namespace {

const char* const kDecimalsProperty = "slipNumberDecimals";
const char* const kNumberKeysName = "slipNumberKeys";
const char* const kLimitHintProperty = "slipLimitHint";

// A hint under a box, for what the box refused.
void ShowLimitHint(QLineEdit* box, const QString& text)
{
    box->setProperty(kLimitHintProperty, text);
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), text, box);
}

class NumberKeys : public QObject {
public:
    NumberKeys(QLineEdit* box, int intDigits, int decimals)
        : QObject(box), m_box(box), m_intDigits(intDigits), m_decimals(decimals)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_box || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().isEmpty() || key->text().at(0).unicode() < 32
            || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false; // Backspace, Enter, Ctrl+V and the like pass
        const QChar c = key->text().at(0);
        if (accepts(c))
            return false;
        // A digit past the whole places at the end of a number without a point: the point
        // goes before it, as on a form with a fixed point ("2150" reads 21.50).
        const QString text = m_box->text();
        if (c.isDigit() && m_decimals > 0 && !m_box->hasSelectedText() && m_box->cursorPosition() == text.size() &&
            !text.contains(QLatin1Char('.')) && accepts(QLatin1Char('.'))) {
            m_box->insert(QStringLiteral("."));
            if (accepts(c)) {
                m_box->insert(QString(c));
                return true;
            }
        }
        // Anything else refused is said, not swallowed.
        ShowLimitHint(m_box, m_decimals > 0 ? QStringLiteral("最多%1位整数、%2位小数").arg(m_intDigits).arg(m_decimals)
                                            : QStringLiteral("最多%1位整数，不能有小数").arg(m_intDigits));
        return true;
    }

private:
    static int integerDigits(const QString& t)
    {
        int n = 0;
        for (const QChar c : t) {
            if (c == QLatin1Char('.'))
                break;
            n += c.isDigit() ? 1 : 0;
        }
        return n;
    }

    bool accepts(QChar c) const
    {
        const bool point = c == QLatin1Char('.');
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(point && m_decimals > 0))
            return false;
        const QString before = m_box->text();
        const int from = m_box->hasSelectedText() ? m_box->selectionStart() : m_box->cursorPosition();
        const int cut = m_box->hasSelectedText() ? int(m_box->selectedText().size()) : 0;
        const QString after = before.left(from) + c + before.mid(from + cut);
        static const QRegularExpression shape(QStringLiteral("^-?[0-9]*(\\.[0-9]*)?$"));
        if (!shape.match(after).hasMatch())
            return false;
        const qsizetype dot = after.indexOf(QLatin1Char('.'));
        if (dot >= 0 && after.size() - dot - 1 > m_decimals)
            return false;
        return integerDigits(after) <= std::max(m_intDigits, integerDigits(before));
    }

    QLineEdit* m_box;
    int m_intDigits;
    int m_decimals;
};

class LengthValidator : public QValidator {
public:
    LengthValidator(int maxLength, int (*measure)(const QString&), QObject* parent)
        : QValidator(parent), m_max(maxLength), m_measure(measure)
    {
    }

    // Typing or pasting that would make the text too long is undone by the box; a text
    // the program sets is kept whole (the box then reads as not acceptable).
    State validate(QString& input, int&) const override
    {
        if (m_measure(input) <= m_max)
            return Acceptable;
        if (auto* box = qobject_cast<QLineEdit*>(parent()))
            ShowLimitHint(box, QStringLiteral("最多%1个字节（一个汉字占2个字节），多出的字不能输入").arg(m_max));
        return Invalid;
    }

private:
    int m_max;
    int (*m_measure)(const QString&);
};

} // namespace

void LimitToNumber(QLineEdit* box, int intDigits, int decimals)
{
    // A box set up again (new decimals) loses its earlier filter.
    const QString name = QString::fromLatin1(kNumberKeysName);
    delete box->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    box->setInputMask(QString());
    auto* keys = new NumberKeys(box, intDigits, decimals);
    keys->setObjectName(name);
    box->installEventFilter(keys);
    box->setProperty(kDecimalsProperty, decimals);
}

int NumberBoxDecimals(const QLineEdit* box)
{
    const QVariant v = box->property(kDecimalsProperty);
    return v.isValid() ? v.toInt() : -1;
}

QString LimitHint(const QLineEdit* box)
{
    return box->property(kLimitHintProperty).toString();
}

void LimitLength(QLineEdit* box, int maxLength, int (*measure)(const QString&))
{
    box->setValidator(new LengthValidator(maxLength, measure, box));
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

bool SelectFolder(QWidget*, const QString& title, const QString& root, QString& folder)
{
    // The chooser's owner is the active window, which is the owner here.
    const QString chosen = current().folderName(title, root.isEmpty() ? QDir::homePath() : root);
    folder = chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen).left(260);
    return !chosen.isEmpty();
}

void EnterToNextControl(QWidget* control, int key, Qt::KeyboardModifiers shift)
{
    if (!control || (key != Qt::Key_Return && key != Qt::Key_Enter))
        return;
    const bool multiLine = qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control);
    if (multiLine && !(shift & Qt::ControlModifier))
        return;
    // As Tab does: the next widget in the chain that takes focus, through focus proxies
    // (an editable combo box hands its focus to its line edit).
    QWidget* window = control->window();
    QWidget* next = nullptr;
    for (QWidget* w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
        QWidget* target = w;
        while (target->focusProxy())
            target = target->focusProxy();
        if (target == control || !target->isEnabled() || !target->isVisibleTo(window)
            || !(target->focusPolicy() & Qt::TabFocus))
            continue;
        next = target;
        break;
    }
    if (!next)
        return;
    // Posted, so the focus moves after the key has been handled.
    QMetaObject::invokeMethod(next, [next] { next->setFocus(Qt::TabFocusReason); }, Qt::QueuedConnection);
}

namespace {

class PageKeysThrough : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool page = key->modifiers() == Qt::ControlModifier &&
                          (key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_PageUp ||
                           key->key() == Qt::Key_PageDown);
        return page; // not accepted by the control: the shortcut runs
    }
};

} // namespace

void LetPageKeysThrough(QWidget* control)
{
    control->installEventFilter(new PageKeysThrough(control));
}

} // namespace ui
