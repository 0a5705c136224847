#pragma once

#include <QFrame>

class QLineEdit;
class QTimer;
class QToolButton;

// A search box: an edit with a grey prompt while empty and unfocused, a
// search icon (cancel icon while searching) at the right edge, and an
// optional delay before OnChange.
class TSearchEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TSearchEdit(QWidget *parent = nullptr);

    // The search text; empty while the prompt shows.
    QString Text() const;
    void setText(const QString &text);
    QString SearchHint() const { return fHint; }
    void setSearchHint(const QString &hint);
    int SearchDelay() const { return fDelay; }
    void setSearchDelay(int ms);
    bool DelaySearch = false;
    bool HasResults() const { return fHasResults; }
    void setHasResults(bool value);
    void setButtonHint(const QString &hint);
    void setEditorReadOnly(bool readOnly);
    // The edit holds a search text.
    bool IsSearching() const;
    // Clears the search: edit emptied, prompt shown when unfocused.
    void clearSearch();

    QLineEdit *edit() const { return fEdit; }
    QToolButton *searchButton() const { return fButton; }

Q_SIGNALS:
    void OnChange();
    void OnKeyDown(QKeyEvent *e);
    void OnKeyUp(QKeyEvent *e);
    void OnEnter();
    void OnExit();
    void OnSearchButtonMouseUp();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void refreshDisplay();
    void editTextChanged();
    void buttonReleased();
    bool darkEdit() const;
    int scaled(int v) const;

    QLineEdit *fEdit;
    QToolButton *fButton;
    QTimer *fDelayTimer;
    QString fHint;
    int fDelay = 500;
    bool fHasResults = true;
    bool fShowingPrompt = false;
    bool fQuiet = false;
};
