// The page's command contract. The backend's half (every command of the bridge table with
// its argument object and result, the records those carry, and what each write queues for
// sync) is written from the bridge table into contract.generated.ts by `make contract`, so
// it cannot drift from the backend: a backend test fails while the two differ. This module
// adds the window shell's own services and the typed access both share.
import type { BackendCommands, Cmd, NoArgs } from './contract.generated';

export * from './contract.generated';

// ---- The window shell's own services ("shell:" names; not in the bridge table) --------

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Options of a message box or a Yes/No question. */
export interface MessageArgs {
  message: string;
  title?: string;
  kind?: string;
}

export type ButtonSet = string | { OkCancelCustom: [string, string] } | { YesNoCancelCustom: [string, string, string] } | { OkCustom: string };

export interface UpdateInfo {
  version: string;
  date?: string | null;
  body?: string | null;
}

export interface HostFolderEntry {
  name: string;
  dir: boolean;
}

export interface HostFolder {
  path: string;
  parent: string | null;
  entries: HostFolderEntry[];
  truncated: boolean;
}

export interface ShellCommands {
  'shell:app.version': Cmd<NoArgs, string>;
  'shell:dialog.message': Cmd<MessageArgs, null>;
  'shell:dialog.ask': Cmd<MessageArgs & { buttons: ButtonSet }, string>;
  'shell:dialog.open': Cmd<{ title?: string; multiple?: boolean; directory?: boolean; filters?: FileFilter[]; defaultPath?: string }, string | null>;
  'shell:dialog.save': Cmd<{ title?: string; defaultPath?: string; filters?: FileFilter[] }, string | null>;
  'shell:opener.open_url': Cmd<{ url: string; with?: string }, null>;
  'shell:updater.check': Cmd<NoArgs, UpdateInfo | null>;
  'shell:updater.download_and_install': Cmd<NoArgs, null>;
  'shell:process.restart': Cmd<NoArgs, null>;
  // Only the headless host serves this: the page's own file dialog lists host folders with it.
  'shell:fs.list': Cmd<{ path?: string }, HostFolder>;
}

// ---- Typed access ---------------------------------------------------------------------

export type Commands = BackendCommands & ShellCommands;
export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]['args'];
export type ResultOf<K extends CommandName> = Commands[K]['result'];

/** The rest parameters of `invoke`: the argument object may be left out when it is empty. */
export type ArgsParam<K extends CommandName> = ArgsOf<K> extends NoArgs ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

/** A command together with its argument object, for code that picks the command at run time. */
export type Call<K extends CommandName = CommandName> = { [P in K]: [P, ArgsOf<P>] }[K];
