#pragma once
// "接入 AI 助手…": how an AI assistant starts `hv-card mcp`, the card engine's tools over the
// Model Context Protocol. The dialog shows the `mcpServers` configuration that assistants
// read, naming the hv-card beside the running editor by its full path, and "复制" puts it
// on the clipboard. Without an hv-card there, the dialog says so, and the configuration
// names the bare program, which starts only where the command line finds it.

#include <QString>
#include <QWidget>

class QDialog;

class AssistantDialog final : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over the window for the hv-card in programFolder (empty: the folder
    // of the running program); it deletes itself when closed.
    static QDialog* open(QWidget* window, const QString& programFolder = {});

    // The hv-card program in folder (hv-card.exe on Windows), with the platform's
    // separators; empty when there is none.
    static QString findHvCard(const QString& folder);
    // The configuration that starts `program mcp`, as indented JSON text.
    static QString configuration(const QString& program);

    AssistantDialog(const QString& programFolder, QWidget* parent);

    // The full path of hv-card; empty when it is not in the folder.
    QString program() const { return m_program; }
    // The configuration shown and copied.
    QString snippet() const { return m_snippet; }
    // Why the configuration cannot name hv-card by its path; empty when it does.
    QString missing() const { return m_missing; }

private:
    void copy();

    QString m_program;
    QString m_snippet;
    QString m_missing;
};
