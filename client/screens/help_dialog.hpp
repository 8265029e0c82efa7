#pragma once

#include <QDialog>

class QTextBrowser;

namespace tivra {

// The "?" page: what each figure on the dashboard is, what the verdict and the trust line mean, and
// what the product cannot do.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);
    QString plainText() const;

    static QString html();

private:
    QTextBrowser* _text;
};

} // namespace tivra
