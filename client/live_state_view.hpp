#pragma once

#include <QWidget>

class QLabel;

namespace tivra {

class SvgDataProvider;

// A plain-text view of the provider's live state, shown while there is no dashboard.
class LiveStateView : public QWidget {
    Q_OBJECT
public:
    explicit LiveStateView(SvgDataProvider& provider, QWidget* parent = nullptr);

    // The text that the view shows for the provider's current state.
    static QString describe(const SvgDataProvider& provider);

private:
    void _rebuild();

    SvgDataProvider& _provider;
    QLabel* _text;
};

} // namespace tivra
