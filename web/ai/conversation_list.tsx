// The project's conversations, in a menu of the AI panel's header: listed, searched by their
// text, opened in the chat, renamed and deleted. Every opening reads the list afresh, so a
// failure is tried again the next time.
import { useLingui } from "@lingui/react/macro";
import { HistoryIcon, PencilIcon, SearchIcon, Trash2Icon } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { deleteAiThread, renameAiThread } from "@/api/routes";
import { useConfirm } from "@/shell/confirm";
import { Button } from "@/shell/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuTrigger } from "@/shell/ui/dropdown_menu";
import { fetchChatThreads, searchChatThreads, type ChatSearchResult, type ChatThreadSummary } from "./chat_service";
import { highlightMatches, shortTitle, threadDateLabel } from "./conversation_model";

export interface ConversationListProps {
  projectId: string;
  onOpenThread: (threadId: string, messageId?: string) => void;
  onThreadDeleted: (threadId: string) => void;
}

const searchDelayMs = 220;

interface Editing {
  id: string;
  title: string;
  text: string;
}

export function ConversationList({ projectId, onOpenThread, onThreadDeleted }: ConversationListProps) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const [open, setOpen] = useState(false);
  const [threads, setThreads] = useState<ChatThreadSummary[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<ChatSearchResult[] | null>(null);
  const [searching, setSearching] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [pending, setPending] = useState(false);
  // Enter commits and the box then loses focus: the ref makes the second commit a no-op.
  const editingNow = useRef<Editing | null>(null);
  const loads = useRef(0);

  const load = async () => {
    const load = ++loads.current;
    setThreads(null);
    try {
      const list = await fetchChatThreads(projectId);
      if (load !== loads.current) return;
      setThreads(list);
      setLoadError(null);
    } catch {
      if (load !== loads.current) return;
      setThreads([]);
      setLoadError("Could not load conversations.");
    }
  };

  const changeOpen = (next: boolean) => {
    setOpen(next);
    setEditing(null);
    editingNow.current = null;
    setQuery("");
    setResults(null);
    if (next) void load();
  };

  const trimmed = query.trim();
  useEffect(() => {
    if (!open || !trimmed) return;
    const aborter = new AbortController();
    const timer = setTimeout(() => {
      setSearching(true);
      searchChatThreads(projectId, trimmed, aborter.signal)
        .then(
          (found) => !aborter.signal.aborted && setResults(found),
          () => !aborter.signal.aborted && setResults([]),
        )
        .finally(() => !aborter.signal.aborted && setSearching(false));
    }, searchDelayMs);
    return () => {
      clearTimeout(timer);
      aborter.abort();
      setSearching(false);
    };
  }, [open, trimmed, projectId]);

  const openThread = (threadId: string, messageId?: string) => {
    changeOpen(false);
    onOpenThread(threadId, messageId);
  };

  const startRename = (thread: ChatThreadSummary) => {
    const next = { id: thread.id, title: thread.title, text: thread.title };
    editingNow.current = next;
    setEditing(next);
  };

  const commitRename = async () => {
    const current = editingNow.current;
    editingNow.current = null;
    setEditing(null);
    if (!current) return;
    const title = current.text.trim();
    if (!title || title === current.title) return;
    setPending(true);
    try {
      await renameAiThread({ threadId: current.id, title });
      await load();
    } catch {
      // The list stays as it was; the next opening reads it again.
    } finally {
      setPending(false);
    }
  };

  const remove = async (thread: ChatThreadSummary) => {
    setOpen(false);
    const yes = await confirm({
      title: t`Delete "${shortTitle(thread.title)}"?`,
      description: t`Its messages are removed too.`,
      confirmLabel: t`Delete`,
      destructive: true,
    });
    if (!yes) return;
    setPending(true);
    try {
      await deleteAiThread(thread.id);
      onThreadDeleted(thread.id);
    } catch {
      // Nothing was deleted; the list shows it again on the next opening.
    } finally {
      setPending(false);
    }
  };

  const searchKeys = (event: KeyboardEvent<HTMLInputElement>) => {
    // The menu's own keys (typeahead, arrows, Escape) stay out of the search box.
    event.stopPropagation();
    if (event.key === "Escape" && query !== "") {
      event.preventDefault();
      setQuery("");
      setResults(null);
    }
  };

  return (
    <DropdownMenu open={open} onOpenChange={changeOpen}>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="icon-xs" aria-label={t`Conversations`} title={t`Conversations`}>
          <HistoryIcon />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-[18rem] p-2" data-testid="conversation-list">
        <label className="flex items-center gap-1.5 rounded-md border border-input px-2">
          <SearchIcon className="size-3.5 shrink-0 text-muted-foreground" />
          <input
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={searchKeys}
            placeholder={t`Search conversations`}
            aria-label={t`Search conversations`}
            className="h-7 min-w-0 flex-1 bg-transparent text-[12px] outline-none"
          />
        </label>
        {trimmed ? (
          <SearchResults query={trimmed} results={results} searching={searching} onOpen={openThread} />
        ) : (
          <div className="mt-2">
            <p className="px-1 pb-1 text-[10px] font-semibold tracking-wide text-muted-foreground uppercase">{t`Conversations`}</p>
            {loadError ? (
              <p role="alert" className="px-1 text-[12px] text-red-700 dark:text-red-300">
                {loadError}
              </p>
            ) : threads === null ? (
              <div aria-label={t`Loading conversations`} className="flex flex-col gap-1.5 px-1">
                {[0, 1, 2, 3].map((row) => (
                  <div key={row} className="h-6 animate-pulse rounded bg-muted" />
                ))}
              </div>
            ) : threads.length === 0 ? (
              <p className="px-1 text-[12px] text-muted-foreground">{t`No conversations yet.`}</p>
            ) : (
              <ul className="max-h-[20rem] overflow-y-auto">
                {threads.map((thread) => (
                  <li key={thread.id} className="group flex items-center gap-1 rounded-md hover:bg-accent">
                    {editing?.id === thread.id ? (
                      <input
                        autoFocus
                        value={editing.text}
                        aria-label={t`Rename ${shortTitle(thread.title)}`}
                        onChange={(event) => {
                          const next = { ...editing, text: event.target.value };
                          editingNow.current = next;
                          setEditing(next);
                        }}
                        onKeyDown={(event) => {
                          event.stopPropagation();
                          if (event.key === "Enter") {
                            event.preventDefault();
                            void commitRename();
                          } else if (event.key === "Escape") {
                            event.preventDefault();
                            editingNow.current = null;
                            setEditing(null);
                          }
                        }}
                        onBlur={() => void commitRename()}
                        className="h-7 min-w-0 flex-1 rounded border border-input bg-background px-1.5 text-[12px] outline-none"
                      />
                    ) : (
                      <button
                        type="button"
                        onClick={() => openThread(thread.id)}
                        className="flex min-w-0 flex-1 flex-col items-start px-1.5 py-1 text-left"
                      >
                        <span className="w-full truncate text-[12px]" title={thread.title}>
                          {thread.title}
                        </span>
                        <span className="text-[10px] text-muted-foreground">
                          {threadDateLabel(thread.updatedAt)}
                          {thread.messageCount !== 0 && t` · ${thread.messageCount} messages`}
                        </span>
                      </button>
                    )}
                    {editing?.id !== thread.id && (
                      <span className="flex shrink-0 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">
                        <Button
                          variant="ghost"
                          size="icon-xs"
                          disabled={pending}
                          title={t`Rename`}
                          aria-label={t`Rename ${shortTitle(thread.title)}`}
                          onClick={() => startRename(thread)}
                        >
                          <PencilIcon />
                        </Button>
                        <Button
                          variant="ghost"
                          size="icon-xs"
                          disabled={pending}
                          title={t`Delete`}
                          aria-label={t`Delete ${shortTitle(thread.title)}`}
                          onClick={() => void remove(thread)}
                        >
                          <Trash2Icon />
                        </Button>
                      </span>
                    )}
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

function SearchResults({
  query,
  results,
  searching,
  onOpen,
}: {
  query: string;
  results: ChatSearchResult[] | null;
  searching: boolean;
  onOpen: (threadId: string, messageId?: string) => void;
}) {
  const { t } = useLingui();
  if (results === null) return searching ? <p className="mt-2 px-1 text-[12px] text-muted-foreground">{t`Searching…`}</p> : null;
  if (results.length === 0) return <p className="mt-2 px-1 text-[12px] text-muted-foreground">{t`No matches.`}</p>;
  return (
    <ul className="mt-2 max-h-[20rem] overflow-y-auto" aria-busy={searching}>
      {results.map((result) => (
        <li key={result.threadId}>
          <button
            type="button"
            onClick={() => onOpen(result.threadId, result.matchMessageId)}
            className="flex w-full flex-col items-start gap-0.5 rounded-md px-1.5 py-1 text-left hover:bg-accent"
          >
            <span className="w-full truncate text-[12px] font-medium" title={result.title}>
              {result.title}
            </span>
            <span className="line-clamp-2 text-[11px] text-muted-foreground">
              {result.snippet
                ? highlightMatches(result.snippet, query).map((piece, i) =>
                    piece.match ? (
                      <mark key={i} className="rounded-sm bg-teal-200/70 text-foreground dark:bg-teal-700/60">
                        {piece.text}
                      </mark>
                    ) : (
                      piece.text
                    ),
                  )
                : t`Title match`}
            </span>
            <span className="text-[10px] text-muted-foreground">
              {threadDateLabel(result.updatedAt)}
              {result.matchCount !== 0 && t` · ${result.matchCount} matches`}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
