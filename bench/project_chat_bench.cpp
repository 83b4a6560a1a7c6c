// Stream decoding and dispatch: a long stream shaped like a real CLI session (the lines of a recorded Bash
// turn, with its text deltas multiplied) through ProjectChat::handleLine, against QJsonDocument::fromJson
// alone on the same lines. The dispatch may cost at most twice the parse; "ratio" reports it per run.

#include <agent/ProjectChat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

// The real CLI's output for one turn that asks for and runs a Bash command (CLI 2.1.346).
const char* const kRecordedTurn =
    R"JSONL({"type":"system","subtype":"init","cwd":"/tmp/real-claude-run/projects/04-bash-allow","session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","tools":["Task","AskUserQuestion","Bash","CronCreate","CronDelete","CronList","Edit","EnterPlanMode","EnterWorktree","ExitPlanMode","ExitWorktree","ListAgents","Monitor","NotebookEdit","Read","ReportFindings","ScheduleWakeup","SendMessage","Skill","TaskStop","ToolSearch","WebFetch","WebSearch","Workflow","Write"],"mcp_servers":[],"model":"claude-sonnet-5-5","permissionMode":"default","slash_commands":["compact","clear","goal","usage","code-review","context","loop","reload-skills","deep-research","dataviz","update-config","verify","debug","simplify","batch","fewer-permission-prompts","doctor","claude-api","workflow-authoring","run","run-skill-generator","plugin-authoring","agents","auto-mode-setup","autocompact","color","config","output-style","effort","fast","focus","heapdump","init","mcp","model","__remote-workflow","workflow-launch-exec","reload-plugins","rename","security-review","insights","recap","list-agents","team-onboarding"],"terminal_slash_commands":["doctor","color","focus","reload-plugins"],"apiKeySource":"ANTHROPIC_API_KEY","claude_code_version":"2.1.346","output_style":"default","agents":["claude","Explore","general-purpose","Plan","statusline-setup"],"skills":["deep-research","dataviz","update-config","verify","debug","code-review","simplify","batch","fewer-permission-prompts","doctor","loop","claude-api","workflow-authoring","run","run-skill-generator","plugin-authoring"],"plugins":[{"name":"cc-plugin-agents-md","path":"builtin","source":"cc-plugin-agents-md@builtin"},{"name":"cc-plugin-privacy","path":"builtin","source":"cc-plugin-privacy@builtin"},{"name":"cc-plugin-plugin-authoring","path":"builtin","source":"cc-plugin-plugin-authoring@builtin"},{"name":"cc-plugin-verbs","path":"builtin","source":"cc-plugin-verbs@builtin"}],"capabilities":["interrupt_receipt_v1","interrupt_cancel_queued_v1","interrupt_send_now_v1","interrupt_requeue_taken_v1","msg_lifecycle_v1","request_marker_lists_v1","ask_user_question_unanswered_v1","lifecycle_wakeup_source_v1","sdk_mcp_tools_list_changed","sdk_mcp_manifests","mcp_read_resource_v1","mcp_tool_ui_meta_v1","ui_surface_v1","mcp_call_result_not_for_model_v1","mcp_call_soft_error_result_v1","mcp_call_check_permissions_v1","voice_call_talk_line_v1","withdrawn_files_note_v2","withdrawn_tools_v1","file_attachments_keep_existing_v1","ui_pane_widget_v1","reload_plugins_refuse_if_busy_v1","get_usage_detached_v1","rewind_replaces_restart_v1","draft_activity_no_model_request_v1","lifecycle_idle_v1","comment_images_v1"],"analytics_disabled":true,"product_feedback_disabled":true,"served_by_anthropic":false,"uuid":"651429be-415c-4beb-94db-461b5d191795","sandbox_enabled":false,"memory_paths":{"auto":"/tmp/real-claude-run/home/.claude/projects/-tmp-real-claude-run-projects-04-bash-allow/memory/"},"original_cwd":"/tmp/real-claude-run/projects/04-bash-allow","additional_directories":[],"messaging_socket_path":"/tmp/real-claude-run/tmp/cc-socks/26086.sock","fast_mode_state":"off","fast_mode_disabled_reason":"sdk_opt_in_required","per_turn_effort_active":true,"ultrathink_available":false,"ultrathink_typed_raises":false,"view_mode":"default","written_at":"2026-12-12T17:45:03.148Z"}
{"type":"system","subtype":"status","status":"requesting","session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","uuid":"18beb1d1-733f-468d-9b5a-fa20bd69408e","written_at":"2026-12-12T17:45:03.161Z"}
{"type":"stream_event","event":{"type":"message_start","message":{"id":"msg_fake0009a92f2e4bee","type":"message","role":"assistant","model":"claude-sonnet-5-5","content":[],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":13712,"output_tokens":1,"cache_creation_input_tokens":0,"cache_read_input_tokens":0}}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"bc8eb545-e373-4551-be03-6de10b76bb82","ttft_ms":12,"thinking_display":"updates","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"8e2ce180-6d3b-44cb-8b85-ab5f55056278","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"I will run a command."}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"bdda32de-e7c5-49ec-a8ff-b641ab8381ca","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"assistant","message":{"id":"msg_fake0009a92f2e4bee","type":"message","role":"assistant","model":"claude-sonnet-5-5","content":[{"type":"text","text":"I will run a command."}],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":13712,"output_tokens":1,"cache_creation_input_tokens":0,"cache_read_input_tokens":0},"context_management":null},"parent_tool_use_id":null,"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","uuid":"3b586033-d0ad-42a5-ba61-edaf4d345066","timestamp":"2026-12-12T17:45:03.193Z","request_id":"req_fake_msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_stop","index":0},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"531dbd14-73af-4bc7-9f10-5693865cf19a","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_fake001068d8b0f0ad6e","name":"Bash","input":{}}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"9edd497d-372d-40c5-a8d3-6fd291b434bf","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"command\": \"mkdir -p made-by-"}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"be1a9693-e451-4700-97b1-31a593f640ae","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"bash && echo made-by-bash\", \"d"}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"0f26b8d6-6b17-4a64-8700-a2874f01d933","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"escription\": \"Run a fake comma"}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"6f9ceebe-9be8-41ef-8bc4-977c90521f81","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"nd\"}"}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"972d4f20-d5e2-4b7b-81ae-7ffddee9bff2","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"assistant","message":{"id":"msg_fake0009a92f2e4bee","type":"message","role":"assistant","model":"claude-sonnet-5-5","content":[{"type":"tool_use","id":"toolu_fake001068d8b0f0ad6e","name":"Bash","input":{"command":"mkdir -p made-by-bash && echo made-by-bash","description":"Run a fake command"}}],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":13712,"output_tokens":1,"cache_creation_input_tokens":0,"cache_read_input_tokens":0},"context_management":null},"parent_tool_use_id":null,"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","uuid":"aabef4c5-4a7c-4176-84b2-34137c32b886","timestamp":"2026-12-12T17:45:03.195Z","request_id":"req_fake_msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"content_block_stop","index":1},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"0de48403-6ab6-4772-becd-14007c0f1a97","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"stream_event","event":{"type":"message_delta","delta":{"stop_reason":"tool_use","stop_sequence":null},"usage":{"output_tokens":57}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"cc3598bf-8c30-40b1-af41-9fb82d240dfe","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"control_request","request_id":"858007d6-4b0e-476e-a85c-66d5658c34a4","request":{"subtype":"can_use_tool","tool_name":"Bash","display_name":"Bash","input":{"command":"mkdir -p made-by-bash && echo made-by-bash","description":"Run a fake command"},"description":"Run a fake command","permission_suggestions":[{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"mkdir -p made-by-bash && echo made-by-bash"}],"behavior":"allow","destination":"localSettings"},{"type":"addDirectories","directories":["/tmp/real-claude-run/projects/04-bash-allow"],"destination":"session"},{"type":"setMode","mode":"acceptEdits","destination":"session"}],"blocked_path":"/tmp/real-claude-run/projects/04-bash-allow/made-by-bash","tool_use_id":"toolu_fake001068d8b0f0ad6e"}}
{"type":"stream_event","event":{"type":"message_stop"},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"bae14138-1b0a-4cb2-be61-a9db738d6a0f","api_message_id":"msg_fake0009a92f2e4bee"}
{"type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_fake001068d8b0f0ad6e","type":"tool_result","content":"made-by-bash","is_error":false}]},"parent_tool_use_id":null,"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","uuid":"f6b56e73-fabb-4fcc-83a4-b15c5fbb6a23","timestamp":"2026-12-12T17:45:03.250Z","tool_use_result":{"stdout":"made-by-bash","stderr":"","interrupted":false,"isImage":false,"noOutputExpected":false},"tool_result_meta":[{"id":"toolu_fake001068d8b0f0ad6e","permission_decision":{"decision":"accept","source":"user_temporary"}}]}
{"type":"system","subtype":"status","status":"requesting","session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","uuid":"ea38dc83-08b4-43b0-b40e-efa96044c236","written_at":"2026-12-12T17:45:03.254Z"}
{"type":"stream_event","event":{"type":"message_start","message":{"id":"msg_fake001182a652c563","type":"message","role":"assistant","model":"claude-sonnet-5-5","content":[],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":13808,"output_tokens":1,"cache_creation_input_tokens":0,"cache_read_input_tokens":0}}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"39ab41aa-a1e2-447b-be9c-7d3a9c9a1cab","ttft_ms":5,"thinking_display":"updates","api_message_id":"msg_fake001182a652c563"}
{"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"4d557424-aa70-41b1-8bab-e12564ced85f","api_message_id":"msg_fake001182a652c563"}
{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Done after 1 tool round("}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"33f0032d-3789-436e-80df-01bea09c6e52","api_message_id":"msg_fake001182a652c563"}
{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"s). Last tool result: ma"}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"71505e2d-5a79-448c-909f-8f801e7ac740","api_message_id":"msg_fake001182a652c563"}
{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"de-by-bash"}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"af7d1ba3-6b15-423f-9414-aa3692808fea","api_message_id":"msg_fake001182a652c563"}
{"type":"assistant","message":{"id":"msg_fake001182a652c563","type":"message","role":"assistant","model":"claude-sonnet-5-5","content":[{"type":"text","text":"Done after 1 tool round(s). Last tool result: made-by-bash"}],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":13808,"output_tokens":1,"cache_creation_input_tokens":0,"cache_read_input_tokens":0},"context_management":null},"parent_tool_use_id":null,"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","uuid":"928cdbf6-3815-4cc0-9a91-bb9b92f6e559","timestamp":"2026-12-12T17:45:03.265Z","request_id":"req_fake_msg_fake001182a652c563"}
{"type":"stream_event","event":{"type":"content_block_stop","index":0},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"ce738f9b-3b9b-48f0-ba4b-a07096569817","api_message_id":"msg_fake001182a652c563"}
{"type":"stream_event","event":{"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":22}},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"fa86e637-a0db-4135-8939-e365c7399ad4","api_message_id":"msg_fake001182a652c563"}
{"type":"stream_event","event":{"type":"message_stop"},"session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","parent_tool_use_id":null,"uuid":"6fb95ae0-543e-4692-ba45-039905d5a2e3","api_message_id":"msg_fake001182a652c563"}
{"duration_api_ms":43,"stop_reason":"end_turn","session_id":"a5f7e9e8-8e3c-42fb-8f13-9ab223fab2ee","total_cost_usd":0.055830000000000005,"usage":{"input_tokens":27520,"cache_creation_input_tokens":0,"cache_read_input_tokens":0,"output_tokens":79,"output_tokens_details":{"thinking_tokens":0},"server_tool_use":{"web_search_requests":0,"web_fetch_requests":0},"service_tier":"standard","cache_creation":{"ephemeral_1h_input_tokens":0,"ephemeral_5m_input_tokens":0},"inference_geo":"","iterations":[],"speed":"standard","fallback_credit":null},"modelUsage":{"claude-sonnet-5-5":{"inputTokens":27520,"outputTokens":79,"cacheReadInputTokens":0,"cacheCreationInputTokens":0,"webSearchRequests":0,"costUSD":0.055830000000000005,"contextWindow":1000000,"maxOutputTokens":128000,"thinkingTokens":0,"cacheCreationEphemeral5mInputTokens":0,"cacheCreationEphemeral1hInputTokens":0,"canonicalModel":"claude-sonnet-5-5","provider":"firstParty","costBasis":"list"}},"permission_denials":[],"terminal_reason":"completed","fast_mode_state":"off","fast_mode_disabled_reason":"sdk_opt_in_required","subagent_stats":{"spawned":0,"requested":{"background":0,"foreground":0,"unset":0},"started_in_background":0,"max_depth":0,"spawned_by_subagents":0,"completed":0,"failed":0,"killed":{"parent":0,"user":0,"system":0},"refused":{"depth_limit":0,"concurrency_limit":0,"budget":0},"by_type":{}},"safety_stops":0,"is_error":false,"num_turns":2,"subtype":"success","api_error_status":null,"result":"Done after 1 tool round(s). Last tool result: made-by-bash","ttft_ms":76,"type":"result","duration_ms":151,"uuid":"43c2a746-f731-4f3e-85e4-5627285e47c8","begun_message_ids":["msg_fake0009a92f2e4bee","msg_fake001182a652c563"],"ttft_stream_ms":75,"time_to_request_ms":64,"first_content_frame_ms":76,"queued_turn_count":0,"result_index":0,"model_usage_since_last_result":{"claude-sonnet-5-5":{"inputTokens":27520,"outputTokens":79,"cacheReadInputTokens":0,"cacheCreationInputTokens":0,"webSearchRequests":0,"costUSD":0.055830000000000005,"contextWindow":1000000,"maxOutputTokens":128000,"thinkingTokens":0,"cacheCreationEphemeral5mInputTokens":0,"cacheCreationEphemeral1hInputTokens":0,"canonicalModel":"claude-sonnet-5-5","provider":"firstParty","costBasis":"list"}},"written_at":"2026-12-12T17:45:03.271Z"})JSONL";

constexpr int kTurns = 20;
constexpr int kDeltasPerStretch = 100;

// Recorded line numbers (from 1) of the two streamed text pieces that get multiplied.
constexpr int kFirstDelta = 5;
constexpr int kSecondDelta = 22;

const QStringList& longStream()
{
    static const QStringList lines = [] {
        const QStringList turn = QString::fromUtf8(kRecordedTurn).split(u'\n', Qt::SkipEmptyParts);
        QStringList out;
        for (int t = 0; t < kTurns; ++t) {
            for (int n = 1; n <= turn.size(); ++n) {
                const int copies = (n == kFirstDelta || n == kSecondDelta) ? kDeltasPerStretch : 1;
                for (int c = 0; c < copies; ++c)
                    out << turn.at(n - 1);
            }
        }
        return out;
    }();
    return lines;
}

struct Counts {
    int resets = 0;
    int rowChanges = 0;
};

qint64 dispatchAll(const QStringList& lines, Counts& counts)
{
    ProjectChat chat(QUuid::createUuid(), QStringLiteral("bench"), QStringLiteral("/tmp"),
                     QStringLiteral("t"), std::nullopt);
    QObject::connect(chat.conversation(), &QAbstractItemModel::modelReset, [&] { ++counts.resets; });
    QObject::connect(chat.conversation(), &QAbstractItemModel::dataChanged, [&] { ++counts.rowChanges; });
    QObject::connect(chat.conversation(), &QAbstractItemModel::rowsInserted, [&] { ++counts.rowChanges; });
    QObject::connect(chat.conversation(), &QAbstractItemModel::rowsRemoved, [&] { ++counts.rowChanges; });
    QElapsedTimer clock;
    clock.start();
    for (const QString& line : lines)
        chat.handleLine(line);
    return clock.nsecsElapsed();
}

qint64 parseAll(const QStringList& lines)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString& line : lines)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(line.toUtf8()));
    return clock.nsecsElapsed();
}

void BM_FromJsonAlone(benchmark::State& state)
{
    const QStringList& lines = longStream();
    for (auto _ : state)
        parseAll(lines);
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_FromJsonAlone)->Unit(benchmark::kMillisecond);

// The strict decoder alone, to tell its share from the dispatch's.
void BM_DecodeOnly(benchmark::State& state)
{
    const QStringList& lines = longStream();
    for (auto _ : state)
        for (const QString& line : lines)
            benchmark::DoNotOptimize(StreamLine::decode(line));
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_HandleLine(benchmark::State& state)
{
    const QStringList& lines = longStream();
    Counts counts;
    for (auto _ : state)
        dispatchAll(lines, counts);
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.counters["lines"] = double(lines.size());
    state.counters["resets"] = counts.resets;
    state.counters["rowChangesPerRun"] = double(counts.rowChanges) / double(state.iterations());
}
BENCHMARK(BM_HandleLine)->Unit(benchmark::kMillisecond);

// Both measured in the same iteration, so the ratio does not depend on the machine's speed.
void BM_DispatchOverParseRatio(benchmark::State& state)
{
    const QStringList& lines = longStream();
    Counts counts;
    qint64 dispatch = 0;
    qint64 parse = 0;
    for (auto _ : state) {
        parse += parseAll(lines);
        dispatch += dispatchAll(lines, counts);
    }
    state.counters["ratio"] = double(dispatch) / double(parse);
    state.counters["resets"] = counts.resets;
}
BENCHMARK(BM_DispatchOverParseRatio)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The session's streaming timer needs an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
