#!/usr/bin/env python3
"""Writes a minimal Word package for the real-app tests: docx_minimo.py FILE HEADING_RUN_PROPERTIES BODY.

The package holds the content types, the relationships, a styles part whose one paragraph style "T1" is
"heading 1" with the given run properties (e.g. '<w:b/><w:sz w:val="40"/>'), and a document whose body is BODY
(the w:p and w:tbl elements, in the w namespace)."""
import sys
import zipfile

arquivo, titulo, corpo = sys.argv[1:4]
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
partes = {
    '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
        '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>',
    '_rels/.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    'word/_rels/document.xml.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
    'word/styles.xml': f'<?xml version="1.0" encoding="UTF-8"?><w:styles {W}><w:style w:type="paragraph" w:styleId="T1"><w:name w:val="heading 1"/>'
        f'<w:rPr>{titulo}</w:rPr></w:style></w:styles>',
    'word/document.xml': f'<?xml version="1.0" encoding="UTF-8"?><w:document {W}><w:body>{corpo}</w:body></w:document>',
}
with zipfile.ZipFile(arquivo, 'w') as z:
    for nome, texto in partes.items():
        z.writestr(nome, texto)
