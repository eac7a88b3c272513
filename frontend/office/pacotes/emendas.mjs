// Mends to the office suite's code, made while its bundles are built (scripts/empacotar_office.mjs): each is the
// exact text of one place in one file of a package and what goes there instead. A mend whose text is not found
// exactly once, in a bundle that holds its file, fails the build: the package changed, and the mend must be looked
// at again. Each says why it is there and when it may go.
export default [
  {
    // The document layout shapes a word from its first character's script: a word that begins with another
    // character (a bracket, a quote, a digit, a direction mark) before Arabic letters was drawn letter by letter,
    // the letters unjoined and left to right. The Latin run now stops before an Arabic letter, which then goes to
    // the Arabic shaping (one glyph for the run of Arabic letters, joined as the font joins them). It may go when
    // the suite's own shaping does so.
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/doc-skeleton-[^/]+\.js$/,
    de: 'if (hasSpace(char) || startWithEmoji(charArray.substring(step)) || config.textStyle.sc && hasArabic(char)) break;',
    para: 'if (hasSpace(char) || startWithEmoji(charArray.substring(step)) || (config.textStyle.sc || step > 0) && hasArabic(char)) break;',
  },
  {
    // The document layout puts every line's glyphs left to right in the order of the text, and knows no paragraph
    // direction: once a line is aligned, ordenarLinha (documento/bidi.js, installed by the document editor's
    // bundles) moves them to the visual order of the Unicode bidirectional algorithm. It may go when the suite lays
    // right-to-left text out itself.
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/doc-skeleton-[^/]+\.js$/,
    de: 'compressAlignedOverflow, legacyWesternHanging, justifiedWesternHanging);\n\t\t}\n\t}\n}',
    para: 'compressAlignedOverflow, legacyWesternHanging, justifiedWesternHanging);\n\t\t\tglobalThis.__qelOrdenarLinha?.(line, resolvedParagraphStyle);\n\t\t}\n\t}\n}',
  },
  {
    // A scene shown inside another (the slide in the presentation editor, and each slide's thumbnail) drew again
    // at every frame for as long as the presentation was open, with nothing changed: most of a processor core, on
    // a laptop its battery. A layer that has just drawn marks itself clean, and that marked the viewer holding its
    // scene dirty, and so the outer scene, which draws the viewer again, whose scene draws its layers again... A
    // layer now tells the viewer only when it becomes dirty; and the viewer's redraw of its inner scene (which
    // marks that scene's layers dirty, to draw them whole) no longer tells the viewer either, as the method's name
    // says. A change inside the slide still marks the viewer through the layer's makeDirty(true). They may go when
    // the slides' render engine stops redrawing itself.
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'makeDirty(e = !0) {\n    this._dirty = e;\n    const a = this.scene.getParent();\n    return a.classType === Z.SCENE_VIEWER && a.makeDirty(!0), this;\n  }',
    para: 'makeDirty(e = !0) {\n    this._dirty = e;\n    const a = this.scene.getParent();\n    return e && a.classType === Z.SCENE_VIEWER && a.makeDirty(!0), this;\n  }',
  },
  {
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'makeDirtyNoParent(e = !0) {\n    return this._layers.forEach((a) => {\n      a.makeDirty(e);\n    }), this;\n  }',
    para: 'makeDirtyNoParent(e = !0) {\n    return this._layers.forEach((a) => {\n      a._dirty = e;\n    }), this;\n  }',
  },
  {
    // The sheet and document editors' engine asked the browser for a frame at every refresh of the screen for as
    // long as a file was open, to draw only what was marked dirty: an editor left alone kept a third of a processor
    // core busy making frames with nothing in them. Its loop now rests after a few frames with nothing new, and wakes
    // at the first layer marked dirty or the first one waiting for a frame (frontend/office/comum/desenho-sob-demanda.js
    // installs the hooks; without them the loop runs as before). They may go when the engine draws on demand itself.
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'if (this._renderFrameTasks.length > 0) this._requestNewFrameHandler = requestNewFrame(this._renderFunction);',
    para: 'if (this._renderFrameTasks.length > 0 && !globalThis.__qelDesenhoParar?.(this)) this._requestNewFrameHandler = requestNewFrame(this._renderFunction);',
  },
  {
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: '_defineProperty(this, "beginFrame$", this._beginFrame$.asObservable());',
    para: '_defineProperty(this, "beginFrame$", globalThis.__qelDesenhoPedido?.(this._beginFrame$, this) ?? this._beginFrame$.asObservable());',
  },
  {
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: '_defineProperty(this, "endFrame$", this._endFrame$.asObservable());',
    para: '_defineProperty(this, "endFrame$", globalThis.__qelDesenhoPedido?.(this._endFrame$, this) ?? this._endFrame$.asObservable());',
  },
  {
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'makeDirty(state = true) {\n\t\tthis._dirty = state;\n\t\tif (!state) this._retainedCacheValid = false;',
    para: 'makeDirty(state = true) {\n\t\tthis._dirty = state;\n\t\tif (state) globalThis.__qelDesenhoAcordar?.(this.scene?.getEngine?.());\n\t\tif (!state) this._retainedCacheValid = false;',
  },
  {
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'makeDirtyForViewportScroll() {\n\t\tthis._retainedCacheValid = this.canReuseViewportCache();',
    para: 'makeDirtyForViewportScroll() {\n\t\tglobalThis.__qelDesenhoAcordar?.(this.scene?.getEngine?.());\n\t\tthis._retainedCacheValid = this.canReuseViewportCache();',
  },
  {
    // The same rest for the presentation editor's engine (the 0.15 line, below): its loop, the frames' observables
    // and its layers' dirty mark. The layer's mark is the text the mend above (a layer tells the viewer only when it
    // becomes dirty) leaves, so this one comes after it.
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'this._renderFrameTasks.length > 0 ? this._requestNewFrameHandler = a0(this._renderFunction) : this._renderingQueueLaunched = !1;',
    para: 'this._renderFrameTasks.length > 0 && !globalThis.__qelDesenhoParar?.(this) ? this._requestNewFrameHandler = a0(this._renderFunction) : this._renderingQueueLaunched = !1;',
  },
  {
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'k(this, "beginFrame$", this._beginFrame$.asObservable());',
    para: 'k(this, "beginFrame$", globalThis.__qelDesenhoPedido?.(this._beginFrame$, this) ?? this._beginFrame$.asObservable());',
  },
  {
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'k(this, "endFrame$", this._endFrame$.asObservable());',
    para: 'k(this, "endFrame$", globalThis.__qelDesenhoPedido?.(this._endFrame$, this) ?? this._endFrame$.asObservable());',
  },
  {
    pacote: '@univerjs/engine-render',
    arquivo: /lib\/es\/index\.js$/,
    de: 'makeDirty(e = !0) {\n    this._dirty = e;\n    const a = this.scene.getParent();\n    return e && a.classType === Z.SCENE_VIEWER && a.makeDirty(!0), this;\n  }',
    para: 'makeDirty(e = !0) {\n    this._dirty = e;\n    e && globalThis.__qelDesenhoAcordar?.(this.scene?.getEngine?.());\n    const a = this.scene.getParent();\n    return e && a.classType === Z.SCENE_VIEWER && a.makeDirty(!0), this;\n  }',
  },
];
