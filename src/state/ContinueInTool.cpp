/*
 * Carries the selected idea into an external AI tool. continueThinking snapshots the selected
 * trace and asks the service for a synthesis. It then renders contextMarkdown with the synthesis,
 * or without it if the request fails, and copies the result to the clipboard. When a tool is
 * given, it stores that tool as preferred and opens its page. The static helpers map the enum to
 * raw strings, display names and page URLs; the raw strings are the form kept in the preferences
 * and matched against provenance sources.
 */
#include "AppState.h"

#include <QPointer>

#include "Preferences.h"
#include "ThemeText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace corvel {

std::optional<AppState::AITool> AppState::toolFromRawValue(const QString &raw)
{
    // A linear, case-sensitive match against each of the four raw values; for example, a display
    // name with a capital letter returns none.
    for (const AITool tool : allTools())
        if (rawValue(tool) == raw)
            return tool;
    return std::nullopt;
}

QList<AppState::AITool> AppState::allTools()
{
    return {AITool::claude, AITool::chatgpt, AITool::gemini, AITool::cursor};
}

QString AppState::rawValue(AITool tool)
{
    switch (tool) {
    case AITool::claude: return QStringLiteral("claude");
    case AITool::chatgpt: return QStringLiteral("chatgpt");
    case AITool::gemini: return QStringLiteral("gemini");
    case AITool::cursor: return QStringLiteral("cursor");
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

QString AppState::displayName(AITool tool)
{
    switch (tool) {
    case AITool::claude: return QStringLiteral("Claude");
    case AITool::chatgpt: return QStringLiteral("ChatGPT");
    case AITool::gemini: return QStringLiteral("Gemini");
    case AITool::cursor: return QStringLiteral("Cursor");
    }
    return {};
}

std::optional<QUrl> AppState::pageUrl(AITool tool)
{
    switch (tool) {
    case AITool::claude: return QUrl(QStringLiteral("https://claude.ai/new"));
    case AITool::chatgpt: return QUrl(QStringLiteral("https://chatgpt.com/"));
    case AITool::gemini: return QUrl(QStringLiteral("https://gemini.google.com/app"));
    case AITool::cursor: return std::nullopt; // a desktop editor: the context is only copied
    }
    return std::nullopt;
}

AppState::AITool AppState::preferredTool() const
{
    const QVariant stored = Preferences::read(Preferences::preferredAI);
    // A stored preference counts only if it is a string naming a known tool; any other stored
    // value falls through.
    if (stored.typeId() == QMetaType::QString)
        if (const auto tool = toolFromRawValue(stored.toString()))
            return *tool;
    // Needs both a selected id and a loaded trace; the most recent provenance step's source
    // decides.
    if (m_selectedIdeaId && m_selectedTrace && !m_selectedTrace->provenance.isEmpty())
        if (const auto &source = m_selectedTrace->provenance.last().source)
            if (const auto tool = toolFromRawValue(*source))
                return *tool;
    // With no usable preference or source, the first tool in the enum is used.
    return AITool::claude;
}

void AppState::setPreferredTool(AITool tool)
{
    Preferences::write(Preferences::preferredAI, rawValue(tool));
}

QString AppState::contextMarkdown(const IdeaTrace &trace, const std::optional<QString> &synthesis)
{
    const IdeaDetail &idea = trace.idea;
    // For example, a trace with two steps and one open loop yields the title, the formulation, a
    // two-line Evolution list, an "Open question" heading with one line, and the closing request.
    QString doc = QStringLiteral("### Current Idea: ") + idea.title + QStringLiteral("\n\n");
    doc += QStringLiteral("**Current formulation:**\n") + idea.currentFormulation + QStringLiteral("\n\n");

    if (!trace.provenance.isEmpty()) {
        doc += QStringLiteral("**Evolution:**\n");
        for (const ProvenanceStep &step : trace.provenance) {
            doc += QStringLiteral("- ") + Theme::relative(step.createdAt) + QStringLiteral(": ")
                   + step.formulation;
            // A step gets a source label only when displaySourceLabel produces one for its source.
            if (const auto label = displaySourceLabel(step.source))
                doc += QStringLiteral(" _(") + *label + QStringLiteral(")_");
            doc += u'\n';
        }
        doc += u'\n';
    }

    QStringList open;
    for (const OpenLoop &loop : idea.openLoops)
        if (!loop.resolved)
            open.append(loop.statement);
    // Resolved loops are left out; the heading is singular only when exactly one loop remains
    // open.
    if (!open.isEmpty()) {
        doc += open.size() == 1 ? QStringLiteral("**Open question:**\n")
                                : QStringLiteral("**Open questions:**\n");
        for (const QString &statement : open)
            doc += QStringLiteral("- ") + statement + u'\n';
        doc += u'\n';
    }

    // An empty synthesis is treated like a missing one, so the section never appears with no text.
    if (synthesis && !synthesis->isEmpty())
        doc += QStringLiteral("**Where this stands:**\n") + *synthesis + QStringLiteral("\n\n");

    doc += QStringLiteral("---\nPlease continue from here.");
    return doc;
}

void AppState::copyContext(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    setContinueCopied(true);
}

QCoro::Task<> AppState::continueThinking(std::optional<AITool> tool)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    if (!m_selectedTrace)
        co_return;
    // Copied so that a selection change during the await does not alter the document for this run.
    const IdeaTrace trace = *m_selectedTrace; // later selection changes do not affect this run

    // Resets the copied and sent flags, so the view does not show the state of a previous run
    // while this one waits.
    setContinueResult(QStringLiteral("Thinking\u2026"));
    setContinueCopied(false);
    setSentToTool(std::nullopt);

    const APIClient client = makeClient();
    const auto synthesis = co_await client.continueThinking(trace.idea.title);
    if (!self)
        co_return;
    QString document;
    if (synthesis) {
        setContinueResult(synthesis->text);
        document = contextMarkdown(trace, synthesis->text);
    } else {
        // On failure the error goes to errorMessage, but the context is still built and copied,
        // without the synthesis section.
        setContinueResult(std::nullopt);
        setErrorMessage(synthesis.error().errorDescription());
        document = contextMarkdown(trace, std::nullopt);
    }
    copyContext(document);

    if (!tool)
        co_return;
    // The preference is written only when the user picked a tool, not on copy-only runs.
    setPreferredTool(*tool);
    // A tool without a page, or with an invalid URL, opens nothing but is still recorded as sent.
    if (const auto page = pageUrl(*tool); page && page->isValid())
        QDesktopServices::openUrl(*page);
    setSentToTool(*tool);
}

} // namespace corvel
