#include <gmock/gmock.h>

#include <QAction>
#include <QBoxLayout>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>

#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/forms/form.h"
#include "desktop/kit/forms/pickers.h"
#include "desktop/kit/messages/dialog.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::kit {
namespace {

using namespace test;

using testing::_;

TEST(TextFilter, AppliesBreakCharacterAndLengthRules) {
    const std::tuple<TextFilter, QString, QString> cases[] = {
        {{}, "a\r\nb\tc", "ab\tc"},
        {{.breaks_to_spaces = true}, "a\r\nb\tc", "a b c"},
        {{.single_line = false}, "a\r\nb\u2028c", "a\nb\nc"},
        {{.max_length = 3, .allowed = QRegularExpression("[0-9]")}, "1-2 x34", "123"},
        {{.max_length = 3}, "🎥🎬a", "🎥"},
        {{.max_length = 2, .counts_code_points = true}, "🎥🎬a", "🎥🎬"},
    };
    for (const auto& [filter, typed, kept] : cases) EXPECT_EQ(filter.apply(typed), kept);
}

TEST(TextField, APasteLosesNoDigitAndSplitsNoCharacter) {
    TextField code({.max_length = 6, .allowed = QRegularExpression("[0-9]")});
    fill(&code, "123 456");
    EXPECT_EQ(code.text(), "123456");
    TextField name({.max_length = 3, .counter = true});
    fill(&name, "ab🎥");
    EXPECT_EQ(name.text(), "ab");
    EXPECT_EQ(text_of(&name, "counter"), "2/3");
}

TEST(TextField, OnlyTheUserEditsAndPasswordsKeepTheirSpaces) {
    TextField search({.clearable = true});
    const QSignalSpy edited(&search, &TextField::edited);
    search.set_text(" ada ");
    EXPECT_EQ(search.text(), "ada");
    search.findChild<QAction*>("clear")->trigger();
    EXPECT_EQ(edited, QList<QVariantList>{{QString()}});

    TextField password({.password = true});
    type(&password, " secret ");
    EXPECT_EQ(password.text(), " secret ");
}

TEST(TextField, ShowsItsErrorAndReadOnlyLooks) {
    TextField field;
    show_window(&field);
    field.set_error("Wrong.");
    EXPECT_EQ(colour_at(field.editor(), {40, 0}), colour::error);
    field.set_read_only(true);
    EXPECT_EQ(field.editor()->palette().text().color().rgba(), colour::secondary);
}

// As a form that is sending does with a field that an earlier answer refused.
TEST(TextField, ADisabledFieldLooksDisabledOverItsError) {
    for (const TextField::Options& options : {TextField::Options{}, TextField::Options{.amber = true}}) {
        TextField field(options);
        show_window(&field);
        field.set_error("Wrong.");
        field.setEnabled(false);
        EXPECT_EQ(colour_at(field.editor(), {40, 0}), colour::line) << options.amber;
        field.setEnabled(true);
        field.editor()->clearFocus();
        EXPECT_EQ(colour_at(field.editor(), {40, 0}), colour::error) << options.amber;
    }
}

// Each look comes from the application's style sheet: an editor with a style sheet of its own would make
// every widget under it slow to polish.
TEST(TextField, EachLookComesFromTheApplicationsStyleSheet) {
    using Size = TextField::Size;
    const struct {
        TextField::Options options;
        ARGB background, border, focused;
    } cases[] = {
        {{.size = Size::small}, colour::raised, colour::border, colour::cyan},
        {{.size = Size::medium, .leading_icon = Icon::search}, colour::raised, colour::border, colour::cyan},
        {{.size = Size::medium, .amber = true}, colour::ink, colour::amber, colour::amber},
        {{.size = Size::headline}, colour::ink, colour::cyan_border, colour::cyan},
        {{.single_line = false, .multi_line = true}, colour::raised, colour::border, colour::cyan}};
    for (const auto& c : cases) {
        TextField field(c.options);
        show_window(&field, {320, 200});
        QWidget* editor = field.editor();
        const QPoint edge(editor->width() / 2, 0), inside(editor->width() / 2, editor->height() / 2);
        EXPECT_TRUE(editor->styleSheet().isEmpty());
        EXPECT_EQ(colour_at(editor, edge), c.focused) << c.options.amber << int(c.options.size);
        editor->clearFocus();
        EXPECT_EQ(colour_at(editor, edge), c.border);
        // A headline's field is see-through.
        if (c.options.size != Size::headline) {
            EXPECT_EQ(colour_at(editor, inside), c.background);
        }
        field.set_error("Wrong.");
        EXPECT_EQ(colour_at(editor, edge), colour::error);
    }
}

TEST(TextField, SeveralLinesFitAndReturnBreaksThem) {
    TextField sheet({.single_line = false, .multi_line = true, .lines = 7});
    const QSignalSpy submitted(&sheet, &TextField::submitted);
    show_window(&sheet);
    for (int i = 0; i < 6; ++i) press(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.raw_text(), QString(6, '\n'));
    EXPECT_EQ(submitted.size(), 0);
    EXPECT_EQ(find<QPlainTextEdit>(&sheet)->verticalScrollBar()->maximum(), 0);
}

TEST(Dropdown, ARefillKeepsTheValueAndTheCallersBlockedSignals) {
    Dropdown dropdown(PickerSize::normal);
    dropdown.set_options({{"A", "a", false}, {"B", "b"}, {"C", "c"}});
    EXPECT_EQ(dropdown.currentText(), "B");
    press(&dropdown, Qt::Key_Down);
    dropdown.blockSignals(true);
    dropdown.set_options({{"D", "d"}, {"C", "c", true, "<img src=x>"}});
    EXPECT_EQ(dropdown.currentText(), "C");
    EXPECT_TRUE(dropdown.signalsBlocked());
    EXPECT_FALSE(dropdown.currentData(Qt::ToolTipRole).toString().contains("<img"));
}

TEST(Validate, RulesGiveTheirMessages) {
    const QString one_line =
        "A Note is one line of plain text, without control or invisible formatting characters.";
    const Rule note = validate::note(8);
    const std::tuple<Rule, QString, QString> cases[] = {
        {validate::required("Needed."), "  ", "Needed."},
        {validate::min_length(3), "", ""},
        {validate::min_length(3), "ab", "At least 3 characters."},
        {validate::max_length(2), "ab", ""},
        {validate::max_length(2), "abc", "At most 2 characters."},
        {validate::email(), "a@b.c", ""},
        {validate::email(), "a@b.c\n", "That isn't an email address."},
        {validate::printable(), "a\u200Bb", "Remove the hidden characters."},
        {validate::integer_range(1, 10), "1.5", "A whole number, please."},
        {validate::integer_range(1, 10), "11", "From 1 to 10."},
        {note, "👨\u200D👩\u200D👧 ❤\uFE0F", ""},
        {note, "🏴\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F", ""},
        {note, "a\u200Db", one_line},
        {note, "a\nb", one_line},
        {note, "a\u3164", one_line},
        {note, QString(QChar(0xD83C)) + "a", one_line},
        {note, "\u2800\u2800", "A Note must not be blank."},
        {note, QString("e\u0301").repeated(8), ""},
        {note, "123456789", "A Note is at most 8 characters."},
    };
    for (const auto& [rule, text, message] : cases) EXPECT_EQ(rule(text), message) << text.toStdString();
}

api::ApiResult refusal(int status, const char* errors = "[]") {
    return {status, QJsonObject{{"errors", QJsonDocument::fromJson(errors).array()}},
            api::ApiError{.status = status, .message = "Not valid"}};
}

TEST(ErrorText, ChoosesTheSentenceByStatus) {
    const struct {
        int status;
        QString message;
        QString text;
    } cases[] = {
        {0, "ignored", "Can't reach Halvorune. Check your internet connection."},
        {403, "Forbidden", "Your Role no longer allows this."},
        {400, "Name taken", "Name taken."},
        {409, "Already live.", "Already live."},
        {422, "", "That didn't work. Try again."},
        {503, "Unavailable", "Something went wrong at Halvorune. Try again."},
    };
    for (const auto& [status, message, text] : cases)
        EXPECT_EQ(error_text({.status = status, .message = message}), text) << status;
}

TEST(ReadFailure, PlacesDetailsOnFieldsAndTheRestInTheMessage) {
    const std::tuple<api::ApiResult, QString, QString> cases[] = {
        {refusal(422, R"([{"pointer":"/name/0","detail":" taken"},{"pointer":"/name","detail":"second"}])"),
         "Taken.", ""},
        {refusal(422, R"([{"parameter":"name","detail":"why?"},{"pointer":"/other","detail":"x"}])"), "Why?",
         "Not valid."},
        {refusal(422, R"([{"pointer":"x/name","detail":"x"}])"), "", "Not valid."},
        {refusal(403), "", "Your Role no longer allows this."},
        {refusal(503, R"([{"pointer":"/name","detail":"x"}])"), "",
         "Something went wrong at Halvorune. Try again."},
        {refusal(0), "", "Can't reach Halvorune. Check your internet connection and try again."},
    };
    for (const auto& [result, field, message] : cases) {
        const FormFailure failure = read_failure(result, {"name"});
        EXPECT_EQ(failure.fields.value("name"), field);
        EXPECT_EQ(failure.message, message);
    }
}

struct MockClient : api::ApiClient {
    MOCK_METHOD(QFuture<api::ApiResult>, call, (const QString&, const QJsonObject&, const QJsonObject&),
                (override));
    bool is_idle() const override { return true; }
};

class FormInDialog : public testing::Test {
protected:
    FormInDialog() {
        dialog.body()->addWidget(
            form->add("name", new FormField("Name", name), {{validate::required("Type a name.")}}));
        dialog.body()->addWidget(form->add("email", new FormField("Email", email),
                                           {.rules = {validate::email()}, .on_leave = true}));
        dialog.attach_form(form, "Adding…");
        show_window(&dialog);
    }

    void expect_one_request(const QJsonObject& body) {
        EXPECT_CALL(client, call(QString("add"), _, body)).WillOnce(testing::Return(answer.future()));
        form->on_submit(
            &client,
            [](const QJsonObject& values) {
                return Form::Request{"add", {}, values};
            },
            [this](const api::ApiResult&) { ++successes; });
    }

    MockClient client;
    api::Promise<api::ApiResult> answer;
    int successes = 0;
    Dialog dialog{"Add", "Add"};
    Form* form = new Form(&dialog);
    TextField* name = new TextField;
    TextField* email = new TextField;
    Button* submit = dialog.submit_button();
};

TEST_F(FormInDialog, ErrorsShowOnSubmitOnEditOrOnLeaving) {
    EXPECT_FALSE(submit->isEnabled());
    press(name, Qt::Key_Return);
    EXPECT_EQ(name->error(), "Type a name.");
    type(name, "Ada");
    EXPECT_EQ(name->error(), "");
    EXPECT_TRUE(submit->isEnabled());

    type(email, "ada@");
    EXPECT_EQ(email->error(), "");
    EXPECT_FALSE(submit->isEnabled());
    press(email, Qt::Key_Tab);
    EXPECT_EQ(email->error(), "That isn't an email address.");
    type(email, "example.org");
    EXPECT_EQ(email->error(), "");
}

TEST_F(FormInDialog, SendsOnceAndIsUnchangedAfterSuccess) {
    expect_one_request({{"name", "Ada B"}, {"email", ""}});
    form->set_values({{"name", "Ada"}});
    form->set_require_change(true);
    EXPECT_FALSE(form->submit());
    type(name, " B ");
    press(name, Qt::Key_Return);
    press(name, Qt::Key_Return);
    EXPECT_EQ(submit->text(), "Adding…");
    EXPECT_FALSE(dialog.cancel_button()->isEnabled());

    answer.resolve({.status = 201});
    EXPECT_EQ(successes, 1);
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_TRUE(dialog.cancel_button()->isEnabled());
}

TEST_F(FormInDialog, AFailureShowsUntilTheNextEdit) {
    expect_one_request({{"name", "Ada"}, {"email", ""}});
    type(name, "Ada");
    click(submit);
    answer.resolve(refusal(422, R"([{"pointer":"/name","detail":"taken"},{}])"));
    EXPECT_EQ(name->error(), "Taken.");
    EXPECT_EQ(text_of(&dialog, "form_message"), "Not valid.");
    EXPECT_TRUE(submit->isEnabled());
    type(name, "m");
    EXPECT_EQ(name->error(), "");
    EXPECT_FALSE(is_shown(&dialog, "form_message"));
}

TEST_F(FormInDialog, WithoutASenderItRespectsItsOwnersBusyButton) {
    const QSignalSpy saved(form, &Form::saved);
    QObject::connect(form, &Form::saved, [this] { dialog.set_busy(true); });
    type(name, "Ada");
    press(name, Qt::Key_Return);
    type(name, "m");
    EXPECT_FALSE(submit->isEnabled());
    press(name, Qt::Key_Return);
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(FormInDialog, MayBeDestroyedByItsOwnSavedSignal) {
    expect_one_request({{"name", "Ada"}, {"email", ""}});
    QObject::connect(form, &Form::saved, [this] { delete form; });
    type(name, "Ada");
    click(submit);
    answer.resolve({.status = 201});
    EXPECT_EQ(successes, 0);
}

}  // namespace
}  // namespace halvorune::desktop::kit
