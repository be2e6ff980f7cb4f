// A multi-line text box that holds at most a given number of characters, counted as its text
// leaves the box: each line break as the two characters CR LF.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

class MemoEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MemoEdit(QWidget *parent = nullptr);

    // 0: no limit. Typing or pasting beyond the limit keeps only what fits.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length);

    // The lines as the user broke them (Enter or Shift+Enter), whatever the wrapping shows.
    QStringList lines() const;
    // The length of lines() joined with CR LF.
    int textLength() const;

private:
    void noteChange(int position, int charsRemoved, int charsAdded);
    void enforceMaxLength();

    int m_maxLength = 0;
    int m_changeStart = 0;
    int m_changeEnd = 0;
    bool m_enforcing = false;
};
