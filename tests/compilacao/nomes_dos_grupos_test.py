#!/usr/bin/env python3
"""scripts/nomes_dos_grupos.py over small groups of two files: the shapes that hid a name from a later file of a
group (a helper of an unnamed namespace over a name a using-directive brings in, a test's own type over the real
one, an overload, a macro) fail; a later file that declares the name for itself, or names only a member or a
qualified name, passes."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
import nomes_dos_grupos  # noqa: E402

CASES = [
    # (name, earlier file, later file, the name the check must report, or None)
    ('a helper of an unnamed namespace over a using-directive\'s name',
     'namespace fendra { namespace { Schema page_schema() { return {}; } } }',
     'namespace fendra { using namespace testing; TEST(W, X) { Index i(page_schema()); } }',
     'page_schema'),
    ('a test\'s own type over the real one',
     'namespace qel { namespace { struct PastaDados { int x; }; } }',
     'namespace qel { TEST(N, Y) { auto p = app.estados.obter<PastaDados>(); } }',
     'PastaDados'),
    ('two helpers of one name: an overload of one another',
     'namespace { Passo passo(std::string chave) { return {}; } }',
     'namespace { Passo passo(std::string chave, int ano) { return {}; } }',
     'passo'),
    ('a static function',
     'static int contar(int v) { return v; }',
     'void f() { (void)contar(2); }',
     'contar'),
    ('a constant at namespace scope',
     'namespace x { constexpr int kLimite = 3; }',
     'namespace x { int g() { return kLimite; } }',
     'kLimite'),
    ('an enumerator of an unscoped enum',
     'namespace { enum Campo { kTitulo, kCorpo }; }',
     'int h() { return kCorpo; }',
     'kCorpo'),
    ('a macro reaches every later name',
     '#define ESPERAR(x) x\nint a;',
     'void f() { int ESPERAR = 1; }',
     'ESPERAR'),
    ('the later file declares it in its own function',
     'namespace { struct Caso { int a; }; }',
     'TEST(A, B) { struct Caso { const char* nome; }; const Caso casos[] = {{"x"}}; }',
     None),
    ('the later file takes it as a parameter',
     'namespace { int body = 3; }',
     'int positions_of(const std::string& body) { return body.size(); }',
     None),
    ('only a member or a qualified name',
     'namespace { int registro(int i) { return i; } }',
     'void f(M& m) { m.registro(); m->registro(); base::registro(1); }',
     None),
    ('the same alias twice',
     'namespace { using Json = nlohmann::ordered_json; }',
     'namespace { using Json = nlohmann::ordered_json; Json j; }',
     None),
    ('a using-declaration says what the later file means',
     'namespace { using Bytes = std::vector<std::uint8_t>; }',
     'using testing::Bytes; Bytes b;',
     None),
    ('the later file binds it in a structured binding',
     'namespace { int range(int a) { return a; } }',
     'void f() { for (const auto& [key, range] : keys) use(key, range); }',
     None),
    ('a brace in a default argument is no body',
     'namespace { std::vector<int> range(std::vector<int> p = {}, int fim = 0) { return p; } using Rows = int; }',
     'Rows r;',
     'Rows'),
    ('a name in a comment or a string is no name',
     'namespace { int ler(); }',
     '// ler the file\nconst char* s = "ler";',
     None),
    ('an earlier file meets nothing of a later one',
     'void f() { (void)depois(); }',
     'namespace { int depois() { return 1; } }',
     None),
]


class NomesDosGrupos(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as pasta:
            for name, earlier, later, reported in CASES:
                with self.subTest(name):
                    a = os.path.join(pasta, 'a.cpp')
                    b = os.path.join(pasta, 'b.cpp')
                    with open(a, 'w') as f:
                        f.write(earlier + '\n')
                    with open(b, 'w') as f:
                        f.write(later + '\n')
                    faults = nomes_dos_grupos.check([[a, b]])
                    if reported is None:
                        self.assertEqual(faults, [])
                    else:
                        self.assertEqual(len(faults), 1, faults)
                        self.assertIn(f': {reported}, which', faults[0].replace('a macro ', ''))

    def test_manifest_and_exit_code(self):
        with tempfile.TemporaryDirectory() as pasta:
            for nome, texto in (('a.cpp', 'namespace { int dobro(int v) { return 2 * v; } }\n'),
                                ('b.cpp', 'int f() { return dobro(1); }\n')):
                with open(os.path.join(pasta, nome), 'w') as f:
                    f.write(texto)
            os.makedirs(os.path.join(pasta, 'alvo_grupos'))
            grupo = os.path.join(pasta, 'alvo_grupos', 'x_0.cpp')
            with open(grupo, 'w') as f:
                f.write('#include "../a.cpp"\n#include "../b.cpp"\n')
            manifesto = os.path.join(pasta, 'grupos.txt')
            with open(manifesto, 'w') as f:
                f.write(grupo + '\n')
            self.assertEqual(nomes_dos_grupos.main(['x', manifesto]), 1)
            with open(os.path.join(pasta, 'b.cpp'), 'w') as f:
                f.write('int f() { return 1; }\n')
            self.assertEqual(nomes_dos_grupos.main(['x', manifesto]), 0)


if __name__ == '__main__':
    unittest.main()
