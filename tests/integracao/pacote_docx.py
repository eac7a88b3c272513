# The package a save wrote, next to the file that was opened: the same parts, all but the body byte for byte, a
# sound zip and a body that parses. The scripts that save a .docx import it (PYTHONPATH) and read the two bodies.
import xml.dom.minidom
import zipfile


def partes(caminho):
    with zipfile.ZipFile(caminho) as z:
        assert z.testzip() is None, caminho
        # Folder entries of the zip are no parts of the package.
        return {n: z.read(n) for n in z.namelist() if not n.endswith('/')}


def corpos(gravado, original):
    """The saved and the original body (word/document.xml, as text), once the rest of the package is checked."""
    salvas, originais = partes(gravado), partes(original)
    assert sorted(salvas) == sorted(originais), (sorted(salvas), sorted(originais))
    for nome, conteudo in originais.items():
        assert nome == 'word/document.xml' or salvas[nome] == conteudo, nome
    xml.dom.minidom.parseString(salvas['word/document.xml'])
    return salvas['word/document.xml'].decode(), originais['word/document.xml'].decode()
