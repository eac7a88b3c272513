/* A camera for the real-app tests: a GStreamer device provider that offers the engine's ordinary device monitor one
 * camera ("Câmera de teste da Qel", class Video/Source), so the application finds it and opens it the way it opens a
 * USB webcam. Loaded through GST_PLUGIN_PATH (the folder this library is built into); nothing else knows of it.
 *
 * The camera plays a photo of a face (tests/gtk/rosto.jpg, or the JPEG named by QEL_CAMERA_TESTE_ROSTO) on a grey
 * background, live at the frame rate the capture chose, the face sliding left and right (QEL_CAMERA_TESTE_AMPLITUDE
 * pixels of a 640-wide picture each way, 0 for a still face; 40 by default, one swing every 4 s). QEL_CAMERA_TESTE
 * chooses what kind of camera it is:
 *   (unset) or "rosto"  640 x 480 and 320 x 240, at 30, 15 or 10 frames a second
 *   "so-30"             the same sizes at 30 frames a second only (many laptop cameras)
 *   "muda"              offers what "rosto" offers and opens, but never sends a frame
 * Frames are BGRx (the capture converts them), timed in the pipeline's running time, each one waited for on the
 * pipeline's clock so the camera is as slow as a real one. With QEL_CAMERA_TESTE_REGISTRO naming a file, the camera
 * appends a line there when it starts ("ligou <pid>"), when the capture chose its size ("formato <pid> <largura>x<altura> <fps>"), when it sends its first frame
 * ("primeiro quadro <pid>") and when it stops ("desligou <pid>"): a test sees the light go on and off. */
#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

#include <stdio.h> /* before jpeglib.h, which uses FILE */

#include <jpeglib.h>
#include <math.h>
#include <setjmp.h>
#include <stdarg.h>
#include <unistd.h>

#ifndef QEL_ROSTO_PADRAO
#define QEL_ROSTO_PADRAO ""
#endif

#define QEL_TIPO_CAMERA_SRC (qel_camera_src_get_type())
G_DECLARE_FINAL_TYPE(QelCameraSrc, qel_camera_src, QEL, CAMERA_SRC, GstPushSrc)
#define QEL_TIPO_CAMERA_APARELHO (qel_camera_aparelho_get_type())
G_DECLARE_FINAL_TYPE(QelCameraAparelho, qel_camera_aparelho, QEL, CAMERA_APARELHO, GstDevice)
#define QEL_TIPO_CAMERA_PROVEDOR (qel_camera_provedor_get_type())
G_DECLARE_FINAL_TYPE(QelCameraProvedor, qel_camera_provedor, QEL, CAMERA_PROVEDOR, GstDeviceProvider)

/* ---- what kind of camera: read from the environment each time a device or a source is made ---- */

static gboolean camera_muda(void) { return g_strcmp0(g_getenv("QEL_CAMERA_TESTE"), "muda") == 0; }
static gboolean camera_so_30(void) { return g_strcmp0(g_getenv("QEL_CAMERA_TESTE"), "so-30") == 0; }

static GstCaps* caps_da_camera(void) {
    static const int tamanhos[][2] = {{640, 480}, {320, 240}};
    static const int taxas[] = {30, 15, 10};
    GstCaps* caps = gst_caps_new_empty();
    for (size_t t = 0; t < G_N_ELEMENTS(tamanhos); t++)
        for (size_t r = 0; r < (camera_so_30() ? 1 : G_N_ELEMENTS(taxas)); r++)
            gst_caps_append_structure(caps, gst_structure_new("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                                              tamanhos[t][0], "height", G_TYPE_INT, tamanhos[t][1], "framerate",
                                                              GST_TYPE_FRACTION, taxas[r], 1, NULL));
    return caps;
}

/* ---- the face photo, decoded once per source ---- */

typedef struct {
    struct jpeg_error_mgr base;
    jmp_buf volta;
} ErroJpeg;

static void jpeg_falhou(j_common_ptr info) { longjmp(((ErroJpeg*)info->err)->volta, 1); }

/* RGB rows of the JPEG at `caminho`; NULL when it cannot be read (the camera then shows its grey alone). */
static guint8* rosto_ler(const char* caminho, int* largura, int* altura) {
    FILE* f = caminho && *caminho ? fopen(caminho, "rb") : NULL;
    if (!f) return NULL;
    struct jpeg_decompress_struct info;
    ErroJpeg erro;
    guint8* volatile pixels = NULL;
    info.err = jpeg_std_error(&erro.base);
    erro.base.error_exit = jpeg_falhou;
    if (setjmp(erro.volta)) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        g_free(pixels);
        return NULL;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int l = (int)info.output_width, a = (int)info.output_height;
    pixels = g_malloc((gsize)l * (gsize)a * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW linha = (JSAMPROW)(pixels + (gsize)info.output_scanline * (gsize)l * 3);
        jpeg_read_scanlines(&info, &linha, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(f);
    *largura = l;
    *altura = a;
    return pixels;
}

/* One line of the camera's log, when a test asked for one. */
static void registrar(const char* formato, ...) G_GNUC_PRINTF(1, 2);
static void registrar(const char* formato, ...) {
    const char* caminho = g_getenv("QEL_CAMERA_TESTE_REGISTRO");
    if (!caminho || !*caminho) return;
    va_list args;
    va_start(args, formato);
    gchar* linha = g_strdup_vprintf(formato, args);
    va_end(args);
    FILE* f = fopen(caminho, "a");
    if (f) {
        fprintf(f, "%s\n", linha);
        fclose(f);
    }
    g_free(linha);
}

/* ---- the source ---- */

struct _QelCameraSrc {
    GstPushSrc pai;
    int largura, altura, taxa;  /* from the negotiated caps */
    guint64 quadro;             /* frames sent since start */
    GstClockTime inicio;        /* the running time of the first frame */
    GstClockID espera;          /* the clock wait in progress, for unlock */
    gboolean parando;
    GMutex trava;
    GCond acordar;
    guint8* rosto;
    int rosto_largura, rosto_altura;
    double amplitude;  /* pixels of a 640-wide picture */
};

G_DEFINE_TYPE(QelCameraSrc, qel_camera_src, GST_TYPE_PUSH_SRC)

static GstStaticPadTemplate saida = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=BGRx, width=[1,4096], height=[1,4096], framerate=[1/1,120/1]"));

/* What the camera can give is what its device offers: a 30-only camera cannot be asked for 15. */
static GstCaps* src_get_caps(GstBaseSrc* base, GstCaps* filtro) {
    (void)base;
    GstCaps* caps = caps_da_camera();
    if (!filtro) return caps;
    GstCaps* r = gst_caps_intersect_full(filtro, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return r;
}

static gboolean src_set_caps(GstBaseSrc* base, GstCaps* caps) {
    QelCameraSrc* s = QEL_CAMERA_SRC(base);
    const GstStructure* e = gst_caps_get_structure(caps, 0);
    int n = 0, d = 1;
    if (!gst_structure_get_int(e, "width", &s->largura) || !gst_structure_get_int(e, "height", &s->altura) ||
        !gst_structure_get_fraction(e, "framerate", &n, &d) || n <= 0 || d <= 0)
        return FALSE;
    s->taxa = MAX(1, n / d);
    registrar("formato %d %dx%d %d", (int)getpid(), s->largura, s->altura, s->taxa);
    return TRUE;
}

static GstCaps* src_fixate(GstBaseSrc* base, GstCaps* caps) {
    caps = gst_caps_make_writable(caps);
    GstStructure* e = gst_caps_get_structure(caps, 0);
    gst_structure_fixate_field_nearest_int(e, "width", 640);
    gst_structure_fixate_field_nearest_int(e, "height", 480);
    gst_structure_fixate_field_nearest_fraction(e, "framerate", 30, 1);
    return GST_BASE_SRC_CLASS(qel_camera_src_parent_class)->fixate(base, caps);
}

static gboolean src_start(GstBaseSrc* base) {
    QelCameraSrc* s = QEL_CAMERA_SRC(base);
    g_mutex_lock(&s->trava);
    s->parando = FALSE;
    s->quadro = 0;
    s->inicio = GST_CLOCK_TIME_NONE;
    g_mutex_unlock(&s->trava);
    registrar("ligou %d", (int)getpid());
    return TRUE;
}

static gboolean src_stop(GstBaseSrc* base) {
    (void)base;
    registrar("desligou %d", (int)getpid());
    return TRUE;
}

static gboolean src_unlock(GstBaseSrc* base) {
    QelCameraSrc* s = QEL_CAMERA_SRC(base);
    g_mutex_lock(&s->trava);
    s->parando = TRUE;
    if (s->espera) gst_clock_id_unschedule(s->espera);
    g_cond_broadcast(&s->acordar);
    g_mutex_unlock(&s->trava);
    return TRUE;
}

static gboolean src_unlock_stop(GstBaseSrc* base) {
    QelCameraSrc* s = QEL_CAMERA_SRC(base);
    g_mutex_lock(&s->trava);
    s->parando = FALSE;
    g_mutex_unlock(&s->trava);
    return TRUE;
}

/* The grey picture with the face drawn `desloc` pixels to the side, scaled to the frame (nearest pixel). */
static void desenhar(QelCameraSrc* s, guint8* dados, double desloc) {
    const int l = s->largura, a = s->altura;
    for (int y = 0; y < a; y++) {
        guint8* p = dados + (gsize)y * (gsize)l * 4;
        for (int x = 0; x < l; x++, p += 4) {
            p[0] = p[1] = p[2] = 0x77;
            p[3] = 0xff;
            if (!s->rosto) continue;
            const int fx = (int)floor(((double)x - desloc) * s->rosto_largura / l);
            const int fy = y * s->rosto_altura / a;
            if (fx < 0 || fx >= s->rosto_largura) continue;
            const guint8* q = s->rosto + ((gsize)fy * (gsize)s->rosto_largura + (gsize)fx) * 3;
            p[0] = q[2];
            p[1] = q[1];
            p[2] = q[0];
        }
    }
}

static GstFlowReturn src_create(GstPushSrc* push, GstBuffer** saida_buf) {
    QelCameraSrc* s = QEL_CAMERA_SRC(push);
    GstElement* elemento = GST_ELEMENT(push);
    if (camera_muda()) {
        /* Opened, and silent until stopped. */
        g_mutex_lock(&s->trava);
        while (!s->parando) g_cond_wait(&s->acordar, &s->trava);
        g_mutex_unlock(&s->trava);
        return GST_FLOW_FLUSHING;
    }
    GstClock* relogio = gst_element_get_clock(elemento);
    if (!relogio) return GST_FLOW_FLUSHING;
    const GstClockTime base_tempo = gst_element_get_base_time(elemento);
    if (!GST_CLOCK_TIME_IS_VALID(s->inicio)) s->inicio = gst_clock_get_time(relogio) - base_tempo;
    const GstClockTime duracao = GST_SECOND / (GstClockTime)s->taxa;
    const GstClockTime quando = s->inicio + s->quadro * duracao;
    g_mutex_lock(&s->trava);
    if (s->parando) {
        g_mutex_unlock(&s->trava);
        gst_object_unref(relogio);
        return GST_FLOW_FLUSHING;
    }
    s->espera = gst_clock_new_single_shot_id(relogio, base_tempo + quando + duracao);
    g_mutex_unlock(&s->trava);
    const GstClockReturn r = gst_clock_id_wait(s->espera, NULL);
    g_mutex_lock(&s->trava);
    gst_clock_id_unref(s->espera);
    s->espera = NULL;
    g_mutex_unlock(&s->trava);
    gst_object_unref(relogio);
    if (r == GST_CLOCK_UNSCHEDULED) return GST_FLOW_FLUSHING;

    const gsize tamanho = (gsize)s->largura * (gsize)s->altura * 4;
    GstBuffer* buf = gst_buffer_new_allocate(NULL, tamanho, NULL);
    GstMapInfo m;
    if (!gst_buffer_map(buf, &m, GST_MAP_WRITE)) {
        gst_buffer_unref(buf);
        return GST_FLOW_ERROR;
    }
    const double segundos = (double)(s->quadro * duracao) / GST_SECOND;
    desenhar(s, m.data, s->amplitude * s->largura / 640.0 * sin(2 * G_PI * segundos / 4.0));
    gst_buffer_unmap(buf, &m);
    GST_BUFFER_PTS(buf) = quando;
    GST_BUFFER_DURATION(buf) = duracao;
    GST_BUFFER_OFFSET(buf) = s->quadro;
    if (s->quadro == 0) registrar("primeiro quadro %d", (int)getpid());
    s->quadro++;
    *saida_buf = buf;
    return GST_FLOW_OK;
}

/* A frame is sent one frame's time after it was taken, as a camera sends it once it is whole. */
static gboolean src_query(GstBaseSrc* base, GstQuery* q) {
    QelCameraSrc* s = QEL_CAMERA_SRC(base);
    if (GST_QUERY_TYPE(q) != GST_QUERY_LATENCY) return GST_BASE_SRC_CLASS(qel_camera_src_parent_class)->query(base, q);
    const GstClockTime duracao = GST_SECOND / (GstClockTime)MAX(1, s->taxa);
    gst_query_set_latency(q, TRUE, duracao, duracao);
    return TRUE;
}

static void src_finalize(GObject* o) {
    QelCameraSrc* s = QEL_CAMERA_SRC(o);
    g_free(s->rosto);
    g_mutex_clear(&s->trava);
    g_cond_clear(&s->acordar);
    G_OBJECT_CLASS(qel_camera_src_parent_class)->finalize(o);
}

static void qel_camera_src_class_init(QelCameraSrcClass* c) {
    GstElementClass* e = GST_ELEMENT_CLASS(c);
    GstBaseSrcClass* b = GST_BASE_SRC_CLASS(c);
    G_OBJECT_CLASS(c)->finalize = src_finalize;
    gst_element_class_set_static_metadata(e, "Câmera de teste da Qel", "Source/Video", "Um rosto que anda, para os testes",
                                          "Qel");
    gst_element_class_add_static_pad_template(e, &saida);
    b->get_caps = src_get_caps;
    b->set_caps = src_set_caps;
    b->fixate = src_fixate;
    b->start = src_start;
    b->stop = src_stop;
    b->unlock = src_unlock;
    b->unlock_stop = src_unlock_stop;
    b->query = src_query;
    GST_PUSH_SRC_CLASS(c)->create = src_create;
}

static void qel_camera_src_init(QelCameraSrc* s) {
    g_mutex_init(&s->trava);
    g_cond_init(&s->acordar);
    s->largura = 640;
    s->altura = 480;
    s->taxa = 30;
    const char* caminho = g_getenv("QEL_CAMERA_TESTE_ROSTO");
    s->rosto = rosto_ler(caminho ? caminho : QEL_ROSTO_PADRAO, &s->rosto_largura, &s->rosto_altura);
    const char* amplitude = g_getenv("QEL_CAMERA_TESTE_AMPLITUDE");
    s->amplitude = amplitude ? g_ascii_strtod(amplitude, NULL) : 40.0;
    gst_base_src_set_live(GST_BASE_SRC(s), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(s), GST_FORMAT_TIME);
}

/* ---- the device and its provider ---- */

struct _QelCameraAparelho {
    GstDevice pai;
};
G_DEFINE_TYPE(QelCameraAparelho, qel_camera_aparelho, GST_TYPE_DEVICE)

static GstElement* aparelho_criar(GstDevice* d, const gchar* nome) {
    (void)d;
    return gst_element_factory_make("qelcamerasrc", nome);
}

static void qel_camera_aparelho_class_init(QelCameraAparelhoClass* c) { GST_DEVICE_CLASS(c)->create_element = aparelho_criar; }
static void qel_camera_aparelho_init(QelCameraAparelho* d) { (void)d; }

struct _QelCameraProvedor {
    GstDeviceProvider pai;
};
G_DEFINE_TYPE(QelCameraProvedor, qel_camera_provedor, GST_TYPE_DEVICE_PROVIDER)

static GList* provedor_sondar(GstDeviceProvider* p) {
    (void)p;
    GstCaps* caps = caps_da_camera();
    GstStructure* props = gst_structure_new("propriedades", "device.api", G_TYPE_STRING, "qel-teste", "is-default", G_TYPE_BOOLEAN,
                                            TRUE, NULL);
    GstDevice* d = g_object_new(QEL_TIPO_CAMERA_APARELHO, "display-name", "Câmera de teste da Qel", "caps", caps, "device-class",
                                "Video/Source", "properties", props, NULL);
    gst_caps_unref(caps);
    gst_structure_free(props);
    return g_list_append(NULL, gst_object_ref_sink(d));
}

static void qel_camera_provedor_class_init(QelCameraProvedorClass* c) {
    GST_DEVICE_PROVIDER_CLASS(c)->probe = provedor_sondar;
    gst_device_provider_class_set_static_metadata(GST_DEVICE_PROVIDER_CLASS(c), "Câmera de teste da Qel", "Source/Video",
                                                  "Oferece a câmera de teste da Qel", "Qel");
}
static void qel_camera_provedor_init(QelCameraProvedor* p) { (void)p; }

static gboolean plugin_iniciar(GstPlugin* plugin) {
    return gst_element_register(plugin, "qelcamerasrc", GST_RANK_NONE, QEL_TIPO_CAMERA_SRC) &&
           gst_device_provider_register(plugin, "qelcamerateste", GST_RANK_PRIMARY, QEL_TIPO_CAMERA_PROVEDOR);
}

#define PACKAGE "qel"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, qelcamerateste, "Câmera de teste da Qel", plugin_iniciar, "1.0", "LGPL",
                  "qel", "https://qel.invalid/")
