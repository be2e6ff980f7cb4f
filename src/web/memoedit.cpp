#include "web/memoedit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// A line break inside a paragraph (Shift+Enter); paragraphs themselves are the document's blocks.
constexpr char16_t LineSeparator = u'\u2028';

// What a document character costs once the text leaves the box: a break becomes CR LF.
int costOf(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar(LineSeparator) ? 2 : 1;
}

} // namespace

MemoEdit::MemoEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this, &MemoEdit::noteChange);
    connect(document(), &QTextDocument::contentsChanged, this, &MemoEdit::enforceMaxLength);
}

void MemoEdit::setMaxLength(int length)
{
    m_maxLength = std::max(length, 0);
    // A text that is already longer keeps its beginning.
    m_changeStart = 0;
    m_changeEnd = document()->characterCount() - 1;
    enforceMaxLength();
}

QStringList MemoEdit::lines() const
{
    QStringList result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        result << block.text().split(QChar(LineSeparator));
    return result;
}

int MemoEdit::textLength() const
{
    const QStringList all = lines();
    int length = 0;
    for (const QString &line : all)
        length += static_cast<int>(line.size());
    return length + 2 * static_cast<int>(all.size() - 1);
}

void MemoEdit::noteChange(int position, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    m_changeStart = position;
    m_changeEnd = position + charsAdded;
}

void MemoEdit::enforceMaxLength()
{
    if (m_enforcing || m_maxLength <= 0)
        return;
    int excess = textLength() - m_maxLength;
    if (excess <= 0)
        return;
    // Cut the end of what was just inserted, as much as needed and never half a surrogate pair.
    // The document's last character is its closing paragraph mark, which is not text.
    const int end = std::min(m_changeEnd, document()->characterCount() - 1);
    QTextCursor cursor(document());
    cursor.setPosition(m_changeStart);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    const QString inserted = cursor.selectedText();
    qsizetype cut = inserted.size();
    while (cut > 0 && excess > 0) {
        --cut;
        excess -= costOf(inserted.at(cut));
    }
    if (cut > 0 && inserted.at(cut).isLowSurrogate() && inserted.at(cut - 1).isHighSurrogate())
        --cut;
    m_enforcing = true;
    cursor.setPosition(m_changeStart + static_cast<int>(cut));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_enforcing = false;
}
