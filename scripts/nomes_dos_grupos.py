#!/usr/bin/env python3
"""nomes_dos_grupos.py MANIFESTO: checks the grouped compilation (cmake/Qel.cmake, qel_agrupar) for a name of one
file of a group that would reach a later file of the same group.

A group is one translation unit that includes its files in order, so what a file declares for itself at namespace
scope (in an unnamed namespace, `static`, a constant, a type, an alias, an enumerator, a macro) is in scope in every
file after it. A later file that names it unqualified, meaning something of its own headers (a name its
using-directive brings in, a type of the code under test), may silently get the earlier file's instead; a later
file that declares a function of the same name adds an overload to it. This script fails on either:

  - an earlier file's own name that a later file names unqualified without declaring it itself (in a function, a
    class, a parameter list, a using-declaration, or as a type, alias or variable of its own at namespace scope,
    which would hide the earlier one or fail to compile);
  - an earlier file's own function whose name a later file also declares as a function at namespace scope;
  - an earlier file's macro whose name a later file names at all.

It reads C++ with a small tokenizer of its own, not a compiler: it may take a declaration for a use, which costs a
rename of a file-local name, never a build. MANIFESTO lists the group files, one per line; each holds one
`#include "..."` line per source, relative to the group file.
"""
import os
import re
import sys

IDENT = re.compile(r'[A-Za-z_]\w*$')
TOKEN = re.compile(r'[A-Za-z_]\w*|\d[\w.\']*|::|->|&&|[{}()\[\];,=<>:~&*.]|\S')
KEYWORDS = set('''alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class co_await
co_return co_yield concept const consteval constexpr constinit const_cast continue decltype default delete do
double dynamic_cast else enum explicit export extern false float for friend goto if inline int long mutable
namespace new noexcept not nullptr operator or private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while override final'''.split())
# Words after which a name that follows is used, not declared.
NOT_A_TYPE = {'return', 'case', 'new', 'delete', 'throw', 'goto', 'sizeof', 'co_return', 'co_yield', 'else', 'do',
              'not', 'and', 'or', 'typeid', 'decltype', 'alignof'}


def blank(text):
    return ''.join('\n' if ch == '\n' else ' ' for ch in text)


def clean(text):
    """Comments, literals and preprocessor lines as blanks (lines kept), and the macros the file leaves defined."""
    out = []
    macros = {}
    i, n = 0, len(text)
    line_start = True
    while i < n:
        if line_start:
            j = i
            while j < n and text[j] in ' \t':
                j += 1
            if j < n and text[j] == '#':
                end = j
                while True:
                    end = text.find('\n', end)
                    if end == -1:
                        end = n
                        break
                    if text[end - 1] != '\\':
                        break
                    end += 1
                directive = text[j:end]
                m = re.match(r'#\s*define\s+([A-Za-z_]\w*)', directive)
                if m:
                    macros[m.group(1)] = text.count('\n', 0, j) + 1
                m = re.match(r'#\s*undef\s+([A-Za-z_]\w*)', directive)
                if m:
                    macros.pop(m.group(1), None)
                out.append(text[i:j] + blank(directive))
                i = end
                continue
            line_start = False
        c = text[i]
        if c == '\n':
            line_start = True
            out.append(c)
            i += 1
        elif text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end == -1 else end
            out.append(' ' * (end - i))
            i = end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end == -1 else end + 2
            out.append(blank(text[i:end]))
            i = end
        elif (m := re.match(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(', text[i:i + 24])) and \
                (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            close = ')' + m.group(1) + '"'
            end = text.find(close, i + m.end())
            end = n if end == -1 else end + len(close)
            out.append('""' + blank(text[i + 2:end]))
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):  # not a digit separator: 1'000
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (min(j, n) - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out), macros


def tokenize(cleaned):
    line, pos = 1, 0
    for m in TOKEN.finditer(cleaned):
        line += cleaned.count('\n', pos, m.start())
        pos = m.start()
        yield m.group(), line


def matching(tokens, start, open_, close):
    """The index of the token that closes the one at `start`."""
    depth = 0
    for k in range(start, len(tokens)):
        if tokens[k] == open_:
            depth += 1
        elif tokens[k] == close:
            depth -= 1
            if depth == 0:
                return k
    return len(tokens) - 1


def is_function_head(head):
    """Whether a statement that meets a brace is a function's head: a parenthesis at its top level before any '='
    there, and no class key (a class body or an initializer goes on to a ';')."""
    if any(x in head for x in ('struct', 'class', 'union', 'enum')):
        return False
    depth = 0
    for t in head:
        if t == '(':
            if depth == 0:
                return True
            depth += 1
        elif t == ')':
            depth -= 1
        elif t == '=' and depth == 0:
            return False
    return False


class File:
    """What one source declares and names."""

    def __init__(self, path):
        self.path = path
        with open(path, encoding='utf-8', errors='replace') as f:
            cleaned, self.macros = clean(f.read())
        toks = list(tokenize(cleaned))
        self.words = [t for t, _ in toks]
        self.lines = [l for _, l in toks]
        self.own = {}           # name -> (line, kind): its own names at namespace scope (kind: function, other)
        self.aliases = {}       # alias -> what it names
        self.declared = set()   # names it declares anywhere but as a function at namespace scope
        self.functions = set()  # functions it declares at namespace scope, of any linkage
        self.bodies = []        # (first, last) token ranges of bodies at namespace scope
        self._walk()
        self._declarators()
        w = self.words
        self.named = {t for k, t in enumerate(w) if IDENT.match(t) and t not in KEYWORDS and
                      not (k > 0 and w[k - 1] in ('.', '->', '::'))}
        self.all_words = set(w)

    # ---- namespace scope ----
    def _walk(self):
        w = self.words
        scopes = []  # 'named', 'unnamed', 'extern'
        stmt = []    # token indexes of the statement at namespace scope
        i = 0
        parens = 0  # open parentheses of the statement: a brace inside them is a default argument's, no body
        while i < len(w):
            t = w[i]
            if t in ('(', ')') and stmt[:1] != [None]:
                parens += 1 if t == '(' else -1
            if t == '{' and parens > 0:
                end = matching(w, i, '{', '}')
                stmt.extend(range(i, end + 1))
                i = end + 1
                continue
            if t == '{' and stmt[:1] == [None]:
                i = matching(w, i, '{', '}') + 1  # an initializer's braces, after a class body
                continue
            if t == '{':
                head = [w[k] for k in stmt]
                if head[:1] == ['namespace'] or head[:2] == ['inline', 'namespace']:
                    scopes.append('unnamed' if head[-1] == 'namespace' else 'named')
                    stmt = []
                    i += 1
                    continue
                if head[:1] == ['extern'] and len(head) == 1:
                    scopes.append('extern')
                    stmt = []
                    i += 1
                    continue
                end = matching(w, i, '{', '}')
                self._statement(stmt, scopes, i, end)
                self.bodies.append((i + 1, end))
                function_body = is_function_head(head)
                stmt = [] if function_body else [None]  # else the statement goes on to its ';'
                parens = 0
                i = end + 1
                continue
            if t == '}':
                if scopes:
                    scopes.pop()
                stmt = []
                parens = 0
            elif t == ';':
                if stmt and stmt[0] is not None:
                    self._statement(stmt, scopes, None, None)
                stmt = []
                parens = 0
            elif not stmt or stmt[0] is not None:
                stmt.append(i)
            i += 1

    def _record(self, k, kind, local):
        name = self.words[k]
        if name in KEYWORDS or not IDENT.match(name):
            return
        if kind == 'function':
            self.functions.add(name)
        else:
            self.declared.add(name)
        if local:
            self.own.setdefault(name, (self.lines[k], kind))

    def _statement(self, idx, scopes, brace, end):
        w = self.words
        unnamed = 'unnamed' in scopes
        while idx and w[idx[0]] == 'template':
            close = matching([w[k] for k in idx], 1, '<', '>')
            idx = idx[close + 1:]
        ts = [w[k] for k in idx]
        if not ts:
            return
        if ts[0] == 'using':
            if len(ts) > 2 and ts[1] != 'namespace' and ts[2] == '=':
                self.aliases[ts[1]] = ' '.join(ts[3:])
                self._record(idx[1], 'other', True)
            elif len(ts) > 1 and ts[1] != 'namespace':
                self.declared.add(ts[-1])  # a using-declaration: the file says what it means
            return
        if ts[0] in ('namespace', 'static_assert', 'friend', 'extern') or (ts[0].isupper() and ts[1:2] == ['(']):
            return  # a macro's use (TEST, INSTANTIATE_...), or nothing declared here
        for k, t in enumerate(ts):
            if t in ('struct', 'class', 'union', 'enum') and (k == 0 or ts[k - 1] in ('static', 'inline', 'constexpr', 'typedef')):
                j = k + 1
                if j < len(ts) and ts[j] in ('class', 'struct'):
                    j += 1
                if j < len(ts) and IDENT.match(ts[j]) and ts[j + 1:j + 2] != ['::']:
                    self._record(idx[j], 'other', True)
                if t == 'enum' and ts[k + 1:k + 2] not in (['class'], ['struct']) and brace is not None:
                    # an unscoped enum's enumerators are names of the enclosing scope
                    for e in range(brace + 1, end):
                        if IDENT.match(w[e]) and w[e - 1] in ('{', ','):
                            self._record(e, 'other', True)
                return
        depth = 0
        target = len(ts) - 1
        for k, t in enumerate(ts):
            if depth == 0 and t in ('(', '=', '[', ',', ';', '{'):
                target = k - 1
                break
            if t == '<':
                depth += 1
            elif t == '>' and depth:
                depth -= 1
        if target < 0 or not IDENT.match(ts[target]) or ts[target] in KEYWORDS:
            return
        is_function = ts[target + 1:target + 2] == ['(']
        if is_function:
            close = matching(ts, target + 1, '(', ')')
            for k in range(target + 2, close):
                if IDENT.match(ts[k]) and ts[k + 1] in (',', ')', '=', '[') and ts[k - 1] not in ('(', ','):
                    self.declared.add(ts[k])  # a parameter
        if target > 0 and ts[target - 1] in ('::', 'operator', '~'):
            if ts[target - 1] == '::':
                self.declared.add(ts[target])  # a member defined out of line: its class's bodies find it first
            return
        head = ts[:target]
        if is_function:
            self._record(idx[target], 'function', unnamed or 'static' in head)
        else:
            constant = ('const' in head or 'constexpr' in head) and 'inline' not in head
            self._record(idx[target], 'other', unnamed or 'static' in head or constant)

    def _in_binding(self, k):
        """Whether the name at k is inside the brackets of a structured binding (after auto, auto& or auto&&)."""
        w = self.words
        j = k - 1
        while j > 0 and w[j] != '[':
            if not (IDENT.match(w[j]) or w[j] == ','):
                return False
            j -= 1
        while j > 0 and w[j - 1] in ('&', '&&'):
            j -= 1
        return j > 0 and w[j - 1] == 'auto'

    # ---- inside bodies: what the file declares for itself there ----
    def _declarators(self):
        w = self.words
        for first, last in self.bodies:
            for k in range(first, last):
                t = w[k]
                if not IDENT.match(t) or t in KEYWORDS:
                    continue
                before, after = w[k - 1], w[k + 1]
                if before in ('[', ',') and self._in_binding(k):
                    self.declared.add(t)  # auto [a, b] = ...
                elif before in ('struct', 'class', 'union', 'enum', 'typename', 'using'):
                    self.declared.add(t)
                elif after in ('=', '{', ';', '[', ',', ')', ':', '(') and \
                        (before in ('&', '*', '>', '&&', 'auto') or (IDENT.match(before) and before not in NOT_A_TYPE)):
                    self.declared.add(t)


def check(groups):
    """Every fault, as 'file:line: message'."""
    faults = []
    for sources in groups:
        files = [File(s) for s in sources]
        for a, earlier in enumerate(files):
            for later in files[a + 1:]:
                for name, line in sorted(earlier.macros.items()):
                    if name in later.all_words:
                        faults.append(f'{earlier.path}:{line}: a macro {name}, which {later.path} names after it in its group')
                for name, (line, kind) in sorted(earlier.own.items()):
                    if kind == 'function' and name in later.functions:
                        faults.append(f'{earlier.path}:{line}: {name}, which {later.path} declares again after it in its group '
                                      '(an overload of one another there)')
                    elif name in later.named and name not in later.declared and \
                            not (name in later.functions and kind == 'function') and \
                            not (name in earlier.aliases and later.aliases.get(name) == earlier.aliases[name]):
                        faults.append(f'{earlier.path}:{line}: {name}, which {later.path} names after it in its group '
                                      'without declaring it: there it would mean this one')
    return faults


def read_manifest(path):
    with open(path) as f:
        groups = f.read().split()
    for group in groups:
        folder = os.path.dirname(group)
        with open(group) as f:
            includes = re.findall(r'^#include "(.*)"$', f.read(), re.M)
        yield [os.path.normpath(os.path.join(folder, i)) for i in includes]


def main(argv):
    if len(argv) != 2:
        print(__doc__.splitlines()[0], file=sys.stderr)
        return 2
    groups = list(read_manifest(argv[1]))
    faults = check(groups)
    for f in faults:
        print(f)
    print(f'[grupos] {len(groups)} grupos, {sum(map(len, groups))} arquivos: '
          + (f'{len(faults)} nomes que um arquivo do grupo leva ao seguinte' if faults else 'nenhum nome passa de um arquivo ao seguinte'))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
