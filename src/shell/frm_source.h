#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class Program;

// The page source window: the source of the page on screen, one source line
// per line. The main window fills Txt_Source and the caption.
class Frm_Source : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Source(Program& program, QWidget* parent = nullptr);

    QPlainTextEdit* Txt_Source = nullptr;
    QPushButton* Cmd_Cancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload();
    void Cmd_Cancel_Click();

    Program& m_program;
    // Margins taken at load (pixels): right of the text, below the text,
    // button top from the bottom, button left from the right.
    int m_textWidthMargin = 0;
    int m_textHeightMargin = 0;
    int m_buttonTopMargin = 0;
    int m_buttonLeftMargin = 0;
};

// Registers "Frm_Source" with the program.
void registerSourceForm(Program& program);
