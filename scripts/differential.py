#!/usr/bin/env python3
"""Runs two tbxmend binaries on the same random damaged databases and compares everything
they do: exit status, standard output and error, the bytes, sizes, modes and link counts
of every file left behind (data, index, backups, side files, change logs, transcripts).

    scripts/differential.py OLD_TBXMEND NEW_TBXMEND [--cases N] [--seed S] [--keep DIR]
                            [--jobs J] [--timeout SECONDS] [--case K] [--stats]
    scripts/differential.py --stats [--cases N] [--seed S]     the damage counts only

Case K of seed S is always the same database (scripts/damage.py makes it); --case K runs
that one alone. Each case is repaired by the dialogue (answers Y and N) and by the command
line (check, JSON, repairs with a log, a backup, a check after a repair, and through a
second hard link of the data file). Both binaries run one after the other in the same
directory, on fresh copies. The last line is "differential: N cases, M runs, D differences"
(D: the scenarios whose results differ); the status is 0 without differences, 1 with (the
first are listed, and with --keep DIR the first cases are kept there: the input, and each
binary's files and output), 2 on misuse.
"""
import argparse
import collections
import dataclasses
import multiprocessing
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import damage  # noqa: E402

KEEP_LIMIT = 20    # cases kept under --keep at most
SHOW_LIMIT = 10    # differences listed at most
PICK_FIRST = b'[13][13]1[324]'  # current drive and directory, the first database listed


@dataclasses.dataclass
class Step:
    args: list | None    # command line after the program name; None: the dialogue
    keys: bytes = b''    # standard input
    logged: bool = False  # the dialogue with TBX_LOG and TBX_TRANSCRIPT


@dataclasses.dataclass
class Scenario:
    name: str
    steps: list
    hard_link: bool = False


# What a case gave: report lists (scenario name, findings) of each differing scenario; kept
# says where it was kept, if it was.
CaseResult = collections.namedtuple('CaseResult', 'number seed runs report kept')


@dataclasses.dataclass
class Result:
    outputs: list        # per step (status, stdout, stderr)
    tree: dict           # relative path -> (mode, size, links, content)


def scenarios(case, root):
    name = case.name.lower()
    log = os.path.join(root, 'out', 'fix.log')
    out = [
        Scenario('dialogue-Y', [Step(None, PICK_FIRST + b'Y[13]', True)]),
        Scenario('dialogue-N', [Step(None, PICK_FIRST + b'N[13]', True)]),
        Scenario('check', [Step(['-n', name])]),
        Scenario('check-json', [Step(['-n', '--json', name])]),
        Scenario('remove-log', [Step(['-y', '--remove-deleted', '--log', log, name])]),
        Scenario('keep-log-json',
                 [Step(['-y', '--keep-deleted', '--log', log, '--json', name])]),
        Scenario('remove-backup', [Step(['-y', '--remove-deleted', '--backup', name])]),
        Scenario('check-after-repair', [Step(['-y', '--keep-deleted', name]),
                                        Step(['-n', name]),
                                        Step(['-n', '--remove-deleted', '--json', name])]),
    ]
    if case.hard_link:
        out.append(Scenario('hard-link', [Step(['-y', '--remove-deleted', '--log', log, name]),
                                          Step(['-n', name])], hard_link=True))
    return out


# --- running --------------------------------------------------------------------------------

def environment(root, step):
    env = {'PATH': '/usr/local/bin:/usr/bin:/bin', 'HOME': root, 'TERM': 'xterm',
           'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8', 'TZ': 'UTC'}
    if step.logged:
        env['TBX_LOG'] = os.path.join(root, 'out', 'tbx.log')
        env['TBX_TRANSCRIPT'] = os.path.join(root, 'out', 'transcript')
    return env


def prepare(case, root, scenario):
    shutil.rmtree(root, ignore_errors=True)
    for sub in ('db', 'out', 'link'):
        os.makedirs(os.path.join(root, sub))
    damage.write_case(case, os.path.join(root, 'db'))
    if scenario.hard_link:
        data = case.file_names()[1]
        os.link(os.path.join(root, 'db', data), os.path.join(root, 'link', data))


def run_step(binary, root, step, timeout):
    # The same argv[0] for both, so a message that names the program cannot tell them apart;
    # a session of its own, without terminal, so a timeout ends all it started.
    argv = ['tbxmend'] + (step.args or [])
    with subprocess.Popen(argv, executable=binary, cwd=os.path.join(root, 'db'),
                          env=environment(root, step), stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          start_new_session=True) as child:
        try:
            out, err = child.communicate(step.keys, timeout)
            return child.returncode, out, err
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            out, err = child.communicate()
            return f'timeout after {timeout} s', out, err


# What a change log holds that differs from run to run whatever the binary: the run's id and
# time, and the data file's inode and time of change in a begin line.
VOLATILE = [
    (re.compile(rb'run \d{8}T\d{6}-\d+'), b'run ID'),
    (re.compile(rb' \[run ID (\w+) [^\]]*\]'), rb' [run ID \1]'),
    (re.compile(rb'"(run|of_run|time)":"[^"]*"'), rb'"\1":""'),
    (re.compile(rb' file \d+:\d+ size (\d+) modified [0-9.]+( recent)?'), rb' file - size \1'),
    (re.compile(rb'"device":\d+,"inode":\d+,'), b''),
    (re.compile(rb',"modified":"[0-9.]+"(,"recent":true)?'), b''),
]


def steady(content):
    for pattern, replacement in VOLATILE:
        content = pattern.sub(replacement, content)
    return content


def snapshot(root):
    tree = {}
    for folder, dirs, files in os.walk(root):
        for entry in sorted(dirs + files):
            path = os.path.join(folder, entry)
            info = os.lstat(path)
            content = None
            if stat.S_ISREG(info.st_mode):
                with open(path, 'rb') as f:
                    content = f.read()
                if entry.endswith('.log'):
                    content = steady(content)
            elif stat.S_ISLNK(info.st_mode):
                content = os.readlink(path).encode()
            size = None if stat.S_ISDIR(info.st_mode) else (
                len(content) if entry.endswith('.log') and content is not None else info.st_size)
            tree[os.path.relpath(path, root)] = (stat.filemode(info.st_mode), size,
                                                 info.st_nlink, content)
    return tree


def run_scenario(binary, case, root, scenario, timeout):
    prepare(case, root, scenario)
    outputs = [run_step(binary, root, step, timeout) for step in scenario.steps]
    return Result(outputs, snapshot(root))


# --- comparing ------------------------------------------------------------------------------

def first_difference(a, b):
    """Where two byte strings first differ, with a little of each around it."""
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    start = max(0, at - 20)
    return (f'{len(a)} and {len(b)} bytes, first difference at offset {at}: '
            f'old {a[start:at + 40]!r} new {b[start:at + 40]!r}')


def compare_outputs(number, old, new):
    found = []
    for label, x, y in zip(('exit status', 'standard output', 'standard error'), old, new):
        if x != y:
            detail = first_difference(x, y) if isinstance(x, bytes) else f'old {x}, new {y}'
            found.append(f'step {number}: {label} differs: {detail}')
    return found


def compare_trees(old, new):
    found = []
    for path in sorted(old.keys() | new.keys()):
        if path not in new or path not in old:
            found.append(f'{path}: only {"old" if path in old else "new"} leaves it')
            continue
        mode_a, size_a, links_a, bytes_a = old[path]
        mode_b, size_b, links_b, bytes_b = new[path]
        if (mode_a, links_a) != (mode_b, links_b):
            found.append(f'{path}: mode/links old {mode_a} {links_a}, new {mode_b} {links_b}')
        if bytes_a != bytes_b:
            found.append(f'{path}: content differs: {first_difference(bytes_a, bytes_b)}')
        elif size_a != size_b:
            found.append(f'{path}: size old {size_a}, new {size_b}')
    return found


def compare(old, new):
    found = []
    for number, (a, b) in enumerate(zip(old.outputs, new.outputs), 1):
        found += compare_outputs(number, a, b)
    return found + compare_trees(old.tree, new.tree)


# --- keeping a differing case ---------------------------------------------------------------

def keep_result(directory, result):
    for relative, (mode, _, _, content) in result.tree.items():
        target = os.path.join(directory, relative)
        if mode.startswith('d'):
            os.makedirs(target, exist_ok=True)
        elif content is not None:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, 'wb') as f:
                f.write(content)
    for number, (status, out, err) in enumerate(result.outputs, 1):
        for suffix, content in (('status', str(status).encode() + b'\n'), ('stdout', out),
                                ('stderr', err)):
            with open(os.path.join(directory, f'step{number}.{suffix}'), 'wb') as f:
                f.write(content)


def describe(scenario):
    steps = (' '.join(step.args) if step.args is not None else f'keys {step.keys.decode()}'
             for step in scenario.steps)
    return ', then '.join(steps)


def keep_case(keep, case, number, differing):
    """differing: (scenario, findings, old result, new result) of each differing scenario."""
    folder = os.path.join(keep, f'case-{number}')
    damage.write_case(case, os.path.join(folder, 'input'))
    with open(os.path.join(folder, 'differences.txt'), 'w') as f:
        f.write(f'seed {case.seed}, damage: {" ".join(case.kinds)}\n')
        for scenario, findings, old, new in differing:
            f.write(f'{scenario.name}: {describe(scenario)}\n')
            f.writelines(f'  {line}\n' for line in findings)
            keep_result(os.path.join(folder, scenario.name, 'old'), old)
            keep_result(os.path.join(folder, scenario.name, 'new'), new)
    return folder


# --- the pool -------------------------------------------------------------------------------

SETTINGS = {}


def start_worker(settings):
    SETTINGS.update(settings)


def check_case(number, keep=False):
    """Runs every scenario of case number on both binaries; with keep, a differing case is
    kept under --keep."""
    s = SETTINGS
    case = damage.make_case(damage.case_seed(s['seed'], number))
    root = os.path.join(s['base'], f'w{os.getpid()}')
    runs, differing = 0, []
    for scenario in scenarios(case, root):
        old = run_scenario(s['old'], case, root, scenario, s['timeout'])
        new = run_scenario(s['new'], case, root, scenario, s['timeout'])
        runs += 2 * len(scenario.steps)
        if findings := compare(old, new):
            differing.append((scenario, findings, old, new))
    shutil.rmtree(root, ignore_errors=True)
    kept = None
    if keep and differing:
        kept = f"kept in {keep_case(s['keep'], case, number, differing)}"
    report = [(scenario.name, findings) for scenario, findings, _, _ in differing]
    return CaseResult(number, case.seed, runs, report, kept)


def keep_first(pool, results):
    """Runs the first differing cases again, keeping them: the same cases on every run."""
    first = [r.number for r in results if r.report][:KEEP_LIMIT]
    again = {r.number: r for r in pool.starmap(check_case, [(n, True) for n in first])}
    return [r._replace(kept=again[r.number].kept or 'not kept: no difference when run again')
            if r.number in again else r for r in results]


def run_all(args, numbers):
    base = tempfile.mkdtemp(prefix='diff-', dir='/tmp')
    settings = dict(seed=args.seed, base=base, timeout=args.timeout, keep=args.keep,
                    old=os.path.abspath(args.old), new=os.path.abspath(args.new))
    try:
        with multiprocessing.Pool(args.jobs, start_worker, (settings,)) as pool:
            results = sorted(pool.imap_unordered(check_case, numbers, chunksize=1))
            return keep_first(pool, results) if args.keep else results
    finally:
        shutil.rmtree(base, ignore_errors=True)


def print_differences(results):
    shown = 0
    for number, seed, _, report, kept in results:
        for scenario, findings in report:
            if shown < SHOW_LIMIT:
                print(f'case {number} (seed {seed}), {scenario}:')
                print('\n'.join(f'  {line}' for line in findings[:8]))
                if kept:
                    print(f'  {kept}')
            shown += 1


def print_stats(seed, numbers):
    counts = collections.Counter()
    for number in numbers:
        counts.update(damage.make_case(damage.case_seed(seed, number)).kinds)
    for kind, count in sorted(counts.items()):
        print(f'{kind:22} {count}')


def parse_arguments():
    parser = argparse.ArgumentParser(
        description='Compares two tbxmend binaries on random damaged databases.')
    parser.add_argument('old', nargs='?', help='the tbxmend taken as right')
    parser.add_argument('new', nargs='?', help='the tbxmend to compare with it')
    parser.add_argument('--cases', type=int, default=2000)
    parser.add_argument('--seed', default='1')
    parser.add_argument('--case', type=int, help='run case K alone')
    parser.add_argument('--keep', help='keep differing cases in this directory')
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    parser.add_argument('--timeout', type=float, default=20.0, help='seconds per run')
    parser.add_argument('--stats', action='store_true', help='print the damage counts')
    args = parser.parse_args()
    if not args.stats and not (args.old and args.new):
        parser.error('OLD_TBXMEND and NEW_TBXMEND are needed')
    for binary in filter(None, (args.old, args.new)):
        if not os.access(binary, os.X_OK):
            parser.error(f'{binary}: not an executable file')
    return args


def main():
    args = parse_arguments()
    numbers = [args.case] if args.case is not None else range(args.cases)
    if args.stats:
        print_stats(args.seed, numbers)
        if not args.old:
            return 0
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    results = run_all(args, numbers)
    print_differences(results)
    runs = sum(r.runs for r in results)
    differences = sum(len(r.report) for r in results)
    print(f'differential: {len(results)} cases, {runs} runs, {differences} differences')
    return 1 if differences else 0


if __name__ == '__main__':
    sys.exit(main())
