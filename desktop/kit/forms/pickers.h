// Qt's combo box and date editor in the kit's look. UI thread only.
#pragma once

#include <QComboBox>
#include <QDateEdit>

#include <cstdint>
#include <vector>

namespace halvorune::desktop::kit {

enum class PickerSize : std::uint8_t { normal = 0, large = 1 };

class Dropdown : public QComboBox {
    Q_OBJECT

public:
    struct Option {
        QString text;
        QVariant data;
        bool enabled = true;
        QString detail;  // The item's tool tip.

        bool operator==(const Option&) const = default;
    };

    explicit Dropdown(PickerSize size, QWidget* parent = nullptr);

    // Keeps the current value when it is still offered, else selects the first enabled option.
    void set_options(const std::vector<Option>& options);
    // False, changing nothing, when no option has that value.
    bool set_current(const QVariant& value);
    void set_invalid(bool invalid);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refill(const std::vector<Option>& options);
    void restyle();

    PickerSize size_;
    bool invalid_ = false;
};

class DateField : public QDateEdit {
    Q_OBJECT

public:
    explicit DateField(PickerSize size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PickerSize size_;
};

}  // namespace halvorune::desktop::kit
