# Blender (Cycles) description of the follow-and-remember pictures: six environments and the
# moving objects in the two tints of each scenario. Run by tools/pictures/motion.mjs:
#   blender -b -P tools/pictures/motion/scenes.py -- <out dir> <job json>
# Every environment is a floor with a back wall (or the sea with a breakwater) seen by a level
# camera, so that the wall's foot falls on the scenario's floor line; each object is rendered
# alone on a transparent film with an orthographic camera fitted to it.
import bpy, json, math, sys
from mathutils import Vector

argv = sys.argv[sys.argv.index('--') + 1:]
OUT, JOB = argv[0], json.loads(open(argv[1]).read())
SAMPLES = int(JOB.get('samples', 48))


def hexcol(h):
    h = h.lstrip('#')
    srgb = [int(h[i:i + 2], 16) / 255 for i in (0, 2, 4)]
    return tuple([(c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4) for c in srgb] + [1.0])


MATS = {}


def mat(color, rough=0.6, metal=0.0, emit=0.0, transmission=0.0):
    key = (color, rough, metal, emit, transmission)
    if key in MATS:
        return MATS[key]
    m = bpy.data.materials.new('m%d' % len(MATS))
    m.use_nodes = True
    p = m.node_tree.nodes['Principled BSDF']
    p.inputs['Base Color'].default_value = hexcol(color)
    p.inputs['Roughness'].default_value = rough
    p.inputs['Metallic'].default_value = metal
    if transmission:
        p.inputs['Transmission'].default_value = transmission
    if emit:
        p.inputs['Emission'].default_value = hexcol(color)
        p.inputs['Emission Strength'].default_value = emit
    MATS[key] = m
    return m


def put(obj, material):
    obj.data.materials.append(material)
    return obj


def box(loc, size, color, rough=0.6, bevel=0.0, **kw):
    bpy.ops.mesh.primitive_cube_add(location=loc)
    o = bpy.context.object
    o.scale = (size[0] / 2, size[1] / 2, size[2] / 2)
    if bevel:
        b = o.modifiers.new('b', 'BEVEL'); b.width = bevel; b.segments = 3
    return put(o, mat(color, rough, **kw))


def cyl(loc, r, depth, color, rough=0.5, rot=(0, 0, 0), verts=48, **kw):
    bpy.ops.mesh.primitive_cylinder_add(location=loc, radius=r, depth=depth, rotation=rot, vertices=verts)
    return put(bpy.context.object, mat(color, rough, **kw))


def ball(loc, r, color, scale=(1, 1, 1), rough=0.5, **kw):
    bpy.ops.mesh.primitive_uv_sphere_add(location=loc, radius=r, segments=32, ring_count=16)
    o = bpy.context.object
    o.scale = scale
    bpy.ops.object.shade_smooth()
    return put(o, mat(color, rough, **kw))


def cone(loc, r1, r2, depth, color, rot=(0, 0, 0), **kw):
    bpy.ops.mesh.primitive_cone_add(location=loc, radius1=r1, radius2=r2, depth=depth, rotation=rot, vertices=40)
    return put(bpy.context.object, mat(color, **kw))


def reset(transparent):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    MATS.clear()
    s = bpy.context.scene
    s.render.engine = 'CYCLES'
    s.cycles.device = 'CPU'
    s.cycles.samples = SAMPLES
    s.cycles.use_denoising = False
    s.cycles.max_bounces = 4
    s.cycles.sample_clamp_indirect = 3.0
    s.render.film_transparent = transparent
    s.render.image_settings.file_format = 'PNG'
    s.render.image_settings.color_mode = 'RGBA'
    s.view_settings.view_transform = 'Filmic'
    s.view_settings.look = 'Medium Contrast'
    world = bpy.data.worlds.new('w')
    world.use_nodes = True
    world.node_tree.nodes['Background'].inputs[0].default_value = hexcol('#dfe8ee')
    world.node_tree.nodes['Background'].inputs[1].default_value = 0.9
    s.world = world
    return s


def sun(rot, strength=3.0, color='#fff4e0', angle=8):
    bpy.ops.object.light_add(type='SUN', rotation=[math.radians(a) for a in rot])
    l = bpy.context.object.data
    l.energy = strength
    l.color = hexcol(color)[:3]
    l.angle = math.radians(angle)


def area(loc, size, strength, color='#ffffff'):
    bpy.ops.object.light_add(type='AREA', location=loc)
    o = bpy.context.object
    o.data.size = size
    o.data.energy = strength
    o.data.color = hexcol(color)[:3]
    o.rotation_euler = (0, 0, 0)
    return o


# ---------------------------------------------------------------- environments
# Level camera at height CAM_H, back wall at distance WALL_D: the wall's foot shows at
# H/2 + (CAM_H / WALL_D) * (lens / 36) * W pixels from the top.
LENS = 24.0
WALL_D = 6.0


def environment_camera(scene, width, height, floor_frac):
    scene.render.resolution_x = width
    scene.render.resolution_y = height
    offset = (floor_frac - 0.5) * height
    cam_h = offset / ((LENS / 36.0) * width) * WALL_D
    bpy.ops.object.camera_add(location=(0, -WALL_D, cam_h), rotation=(math.radians(90), 0, 0))
    cam = bpy.context.object
    cam.data.lens = LENS
    cam.data.sensor_fit = 'HORIZONTAL'
    cam.data.sensor_width = 36
    scene.camera = cam
    half_w = WALL_D * 18.0 / LENS
    top = cam_h + (height / 2) / ((LENS / 36.0) * width) * WALL_D
    return half_w, top


def room(floor_color, wall_color, half_w, top, floor_rough=0.7):
    box((0, -3, -0.05), (half_w * 2 + 6, 12, 0.1), floor_color, floor_rough)
    box((0, 0.05, top / 2 + 1), (half_w * 2 + 6, 0.1, top + 2), wall_color, 0.8)


def scene_cargo(half_w, top):
    room('#a7a39a', '#d9d2c4', half_w, top)
    for x in (-3.6, -1.2, 1.2, 3.6):  # steel shelving along the wall
        for z in (0.0, 0.9, 1.8):
            box((x, -0.35, z + 0.05), (2.2, 0.6, 0.05), '#6f7780', 0.4, metal=0.6)
        for dx in (-1.08, 1.08):
            box((x + dx, -0.35, 1.3), (0.06, 0.6, 2.6), '#4f5660', 0.4, metal=0.6)
        for i, z in enumerate((0.08, 0.98, 1.88)):
            for j in range(3):
                w = 0.45 + 0.1 * ((i + j) % 3)
                box((x - 0.7 + j * 0.7, -0.35, z + w / 2), (w, 0.45, w * 0.85), ['#d9d0c0', '#c9c2b4', '#e3dccd'][(i + j) % 3], 0.8)  # stored stock, paler than the parcel on its way
    box((0, 0.0, 2.9), (half_w * 2 + 6, 0.05, 0.12), '#f2b134', 0.5)
    box((-2.4, -1.6, 0.07), (1.2, 0.9, 0.14), '#b58b5a', 0.8)  # pallet in the corner
    area((0, -3, 3.2), 6, 500)
    sun((50, 10, 30), 2.5)


def scene_books(half_w, top):
    room('#8a5a3a', '#efe4cf', half_w, top, 0.5)
    colors = ['#7a3b3b', '#2f5d7a', '#3f6f4a', '#b38a3a', '#5a4a7a', '#a85a3a', '#2a4a5a', '#c9b89a']
    k = 0
    for sx in (-3.3, 0.0, 3.3):
        box((sx, -0.25, 1.3), (3.0, 0.5, 2.6), '#6b4a2f', 0.6)
        for shelf in range(4):
            z = 0.1 + shelf * 0.62
            box((sx, -0.52, z), (3.0, 0.08, 0.05), '#5a3d26', 0.6)
            x = sx - 1.4
            while x < sx + 1.35:
                w = 0.05 + 0.04 * ((k * 7) % 5) / 4
                h = 0.34 + 0.16 * ((k * 3) % 4) / 3
                box((x + w / 2, -0.4, z + 0.025 + h / 2), (w, 0.3, h), colors[k % len(colors)], 0.7)
                x += w + 0.006
                k += 1
    area((0, -3, 3.0), 6, 420, '#fff1dc')
    sun((55, 0, -20), 2.0, '#ffe2b8')


def scene_plants(half_w, top):
    room('#8f8a7a', '#cfe3d6', half_w, top)
    for x in [i * 1.0 - 5 for i in range(11)]:  # glazing bars
        box((x, -0.05, top / 2 + 1), (0.06, 0.06, top + 2), '#f4f4f0', 0.3)
    for z in (0.8, 1.8, 2.8):  # set in front of the uprights, so no two faces share a plane
        box((0, -0.09, z), (half_w * 2 + 6, 0.05, 0.06), '#f4f4f0', 0.3)
    for bx in (-3.2, 0.2, 3.4):
        box((bx, -0.5, 0.55), (2.6, 0.7, 0.08), '#7a5a3a', 0.7)
        for dx in (-1.0, -0.35, 0.35, 1.0):
            cyl((bx + dx, -0.5, 0.7), 0.16, 0.22, '#c0673f', 0.7)
            ball((bx + dx, -0.5, 0.98), 0.26, ['#4f8a4a', '#6fa35a', '#3c7a47'][int(abs(dx * 10)) % 3], (1, 1, 1.2), 0.8)
        for dx in (-1.2, 1.2):
            box((bx + dx, -0.5, 0.26), (0.06, 0.06, 0.52), '#5a3d26')
    area((0, -3, 3.2), 6, 420)
    sun((40, 0, 40), 3.5, '#fff8e8')


def scene_bakery(half_w, top):
    room('#c9b8a0', '#f2e6d6', half_w, top)
    for i in range(-12, 13):  # tiled band
        for j in range(6):
            box((i * 0.42, 0.0, 0.1 + j * 0.2), (0.4, 0.04, 0.18), ['#ffffff', '#e8d8c2'][(i + j) % 2], 0.3)
    box((0, -0.45, 0.5), (half_w * 2 + 2, 0.8, 1.0), '#8a5a3a', 0.5)
    box((0, -0.45, 1.02), (half_w * 2 + 2, 0.85, 0.05), '#e8e0d0', 0.3)
    for x in [i * 0.6 - 4.2 for i in range(15)]:
        ball((x, -0.4, 1.12), 0.22, ['#c98a3e', '#b8732a', '#d9a05a'][int(x * 10) % 3], (1.3, 0.8, 0.5), 0.7)
    for sx in (-3.0, 0.0, 3.0):
        box((sx, -0.2, 2.1), (2.2, 0.4, 0.05), '#6b4a2f')
        for j in range(4):
            ball((sx - 0.75 + j * 0.5, -0.2, 2.22), 0.18, '#c98a3e', (1.4, 0.8, 0.6), 0.7)
    area((0, -3, 3.2), 6, 450, '#fff0dc')
    sun((50, 0, 30), 2.0, '#ffe2b8')


def scene_rail(half_w, top):
    room('#9a9a94', '#e4ddd0', half_w, top, 0.5)
    box((0, -1.2, 0.02), (half_w * 2 + 6, 0.12, 0.04), '#f2d23a', 0.4)  # platform edge line
    for x in (-4.0, -1.3, 1.3, 4.0):
        box((x, -0.25, top / 2), (0.3, 0.3, top), '#b8b0a0', 0.5)
    cyl((0, -0.02, 2.2), 0.42, 0.06, '#ffffff', 0.3, rot=(math.radians(90), 0, 0))
    cyl((0, 0.0, 2.2), 0.47, 0.06, '#2a2a2a', 0.4, rot=(math.radians(90), 0, 0))
    box((0.0, -0.07, 2.32), (0.03, 0.02, 0.3), '#2a2a2a')
    box((0.1, -0.07, 2.2), (0.22, 0.02, 0.03), '#2a2a2a')
    for x in (-2.7, 2.7):
        box((x, -0.45, 0.45), (1.6, 0.4, 0.06), '#6b4a2f', 0.6)
        box((x, -0.28, 0.7), (1.6, 0.06, 0.4), '#6b4a2f', 0.6)
        for dx in (-0.7, 0.7):
            box((x + dx, -0.45, 0.22), (0.06, 0.35, 0.44), '#3a3a3a', 0.4, metal=0.7)
    box((-2.7, -0.02, 1.9), (1.4, 0.04, 0.5), '#2f5d7a', 0.4)
    box((2.7, -0.02, 1.9), (1.4, 0.04, 0.5), '#2f5d7a', 0.4)
    area((0, -3, 3.4), 6, 450)
    sun((55, 0, 20), 2.0)


def scene_harbor(half_w, top):
    bpy.context.scene.world.node_tree.nodes['Background'].inputs[0].default_value = hexcol('#bcd8ea')
    box((0, -3, -0.05), (half_w * 2 + 6, 12, 0.1), '#2f6f8a', 0.15)
    box((0, 0.05, top / 2 + 1), (half_w * 2 + 6, 0.1, top + 2), '#cfe4f2', 1.0, emit=0.6)
    box((0, -0.2, 0.15), (half_w * 2 + 6, 0.4, 0.3), '#9a948a', 0.8)  # breakwater
    for i in range(-10, 11):
        box((i * 0.55, -0.2, 0.34), (0.5, 0.35, 0.1), ['#a9a398', '#8f8a80'][i % 2], 0.8)
    cyl((3.6, -0.2, 0.9), 0.18, 1.2, '#ffffff', 0.4)
    for z in (0.6, 1.0, 1.4):
        cyl((3.6, -0.2, z), 0.185, 0.12, '#d9423a', 0.4)
    cone((3.6, -0.2, 1.6), 0.22, 0.0, 0.25, '#d9423a')
    for x, c in ((-3.5, '#ffffff'), (-1.6, '#f2d23a'), (1.4, '#ffffff')):
        box((x, -0.5, 0.42), (0.7, 0.18, 0.14), '#5a4a3a', 0.6)
        cone((x + 0.05, -0.5, 0.78), 0.22, 0.0, 0.6, c, rot=(0, 0, 0))
    sun((55, 0, 10), 3.5, '#fff2dc', 4)


SCENES = {'cargo': scene_cargo, 'books': scene_books, 'plants': scene_plants,
          'bakery': scene_bakery, 'rail': scene_rail, 'harbor': scene_harbor}

# ---------------------------------------------------------------- moving objects
# Each builder returns the point (a 3-D location) where the scenario's mark sits.


def obj_cargo(tint):
    box((0, 0, 0.5), (1.6, 1.0, 1.0), '#c29663', 0.85, bevel=0.02)
    box((0, 0, 1.005), (1.62, 0.28, 0.02), tint, 0.4)
    box((0, -0.505, 0.5), (0.3, 0.02, 1.0), tint, 0.4)
    box((0, 0.505, 0.5), (0.3, 0.02, 1.0), tint, 0.4)
    box((-0.4, -0.505, 0.56), (0.36, 0.01, 0.3), '#f4efe2', 0.6)  # the sticker that takes the mark
    return Vector((-0.4, -0.51, 0.56))


def obj_books(tint):
    box((0, 0, 0.78), (1.08, 0.32, 1.56), tint, 0.55, bevel=0.015)
    box((0.04, 0.0, 0.78), (1.02, 0.28, 1.5), '#f4efe2', 0.8)
    box((-0.54, 0, 0.78), (0.06, 0.34, 1.58), tint, 0.5)
    box((0, -0.165, 1.35), (0.8, 0.01, 0.08), '#f4efe2', 0.5)
    box((-0.14, -0.165, 0.67), (0.44, 0.01, 0.38), '#f4efe2', 0.5)  # the cover label that takes the mark
    return Vector((-0.14, -0.17, 0.67))


def obj_plants(tint):
    cone((0, 0, 0.35), 0.42, 0.55, 0.7, '#c0673f', rough=0.7)
    cyl((0, 0, 0.72), 0.57, 0.06, '#a8552f', 0.7)
    ball((0, 0, 1.05), 0.5, '#4f8a4a', (1.1, 1.0, 0.9), 0.8)
    ball((-0.3, -0.1, 1.35), 0.3, '#6fa35a', (1, 1, 1.2), 0.8)
    ball((0.28, 0.05, 1.4), 0.28, '#3c7a47', (1, 1, 1.3), 0.8)
    box((0, -0.5, 0.38), (0.5, 0.03, 0.34), tint, 0.5)
    box((0, -0.47, 0.72), (0.04, 0.02, 0.4), '#c9b89a')
    return Vector((0, -0.52, 0.38))


def obj_bakery(tint):
    box((0, 0, 0.42), (1.2, 0.9, 0.84), tint, 0.6, bevel=0.015)
    box((0, 0, 0.86), (1.24, 0.94, 0.05), tint, 0.5)
    box((0, -0.455, 0.42), (0.12, 0.02, 0.86), '#f4efe2', 0.4)
    box((0, 0, 0.9), (0.12, 0.96, 0.02), '#f4efe2', 0.4)
    ball((0, 0, 0.95), 0.1, '#f4efe2', (1.6, 0.6, 0.6))
    return Vector((-0.3, -0.46, 0.42))


def obj_rail(tint):
    box((0, 0, 0.62), (1.1, 0.42, 1.1), tint, 0.45, bevel=0.06)
    box((0, -0.215, 0.62), (1.0, 0.01, 0.06), '#2a2a2a', 0.5)
    for x in (-0.2, 0.2):
        box((x, 0, 1.24), (0.05, 0.08, 0.16), '#2a2a2a', 0.4)
    box((0, 0, 1.32), (0.45, 0.08, 0.05), '#2a2a2a', 0.4)
    for x in (-0.42, 0.42):
        cyl((x, 0, 0.04), 0.05, 0.06, '#2a2a2a', 0.4, rot=(math.radians(90), 0, 0))
    return Vector((0.0, -0.22, 0.36))


def obj_harbor(tint):
    bpy.ops.mesh.primitive_cube_add(location=(0, 0, 0.18))
    hull = bpy.context.object
    hull.scale = (0.8, 0.28, 0.16)
    for v in hull.data.vertices:  # a narrower keel: bottom vertices pulled in
        if v.co.z < 0:
            v.co.x *= 0.75
            v.co.y *= 0.35
    put(hull, mat('#f4efe2', 0.5))
    box((0, 0, 0.355), (1.62, 0.58, 0.03), '#8a5a3a', 0.6)
    cyl((0.05, 0, 1.0), 0.025, 1.4, '#5a4a3a', 0.5)
    verts = [(0.08, -0.01, 0.45), (0.08, -0.01, 1.65), (0.7, -0.01, 0.45)]
    mesh = bpy.data.meshes.new('sail')
    mesh.from_pydata(verts, [], [(0, 1, 2)])
    sail = bpy.data.objects.new('sail', mesh)
    bpy.context.collection.objects.link(sail)
    sail.modifiers.new('s', 'SOLIDIFY').thickness = 0.02
    put(sail, mat(tint, 0.6))
    verts2 = [(0.02, -0.01, 0.5), (0.02, -0.01, 1.5), (-0.55, -0.01, 0.5)]
    mesh2 = bpy.data.meshes.new('jib')
    mesh2.from_pydata(verts2, [], [(0, 1, 2)])
    jib = bpy.data.objects.new('jib', mesh2)
    bpy.context.collection.objects.link(jib)
    jib.modifiers.new('s', 'SOLIDIFY').thickness = 0.02
    put(jib, mat('#f4efe2', 0.6))
    return Vector((0.3, -0.03, 0.82))


OBJECTS = {'cargo': obj_cargo, 'books': obj_books, 'plants': obj_plants,
           'bakery': obj_bakery, 'rail': obj_rail, 'harbor': obj_harbor}
VIEW = {'cargo': (72, 0, 26), 'books': (78, 0, -24), 'plants': (78, 0, -15),
        'bakery': (74, 0, -25), 'rail': (80, 0, -18), 'harbor': (82, 0, -10)}


# The face that carries the mark, for the objects whose mark point is given in pixels:
# (axis, value, (lo, hi) of the other two axes x and z).
FACES = {'cargo': (-0.5, (-0.8, 0.8), (0.0, 1.0)), 'books': (-0.161, (-0.54, 0.54), (0.0, 1.56))}


def face_point(cam, scale, aspect, width, height, px, py, kind):
    # The ortho ray through pixel (px, py) meets the front plane y = face y.
    fy, (x0, x1), (z0, z1) = FACES[kind]
    cx = (px / width - 0.5) * scale
    cy = (0.5 - py / height) * scale / aspect
    origin = cam.matrix_world @ Vector((cx, cy, 0))
    d = (cam.matrix_world.to_3x3() @ Vector((0, 0, -1))).normalized()
    t = (fy - origin.y) / d.y
    hit = origin + d * t
    return {'x': round(hit.x, 3), 'z': round(hit.z, 3), 'onFace': x0 <= hit.x <= x1 and z0 <= hit.z <= z1}


def render_object(kind, tint, width, height, path, want=None):
    s = reset(True)
    s.render.resolution_x = width
    s.render.resolution_y = height
    label = OBJECTS[kind](tint)
    bpy.context.view_layer.update()
    bpy.ops.object.camera_add(rotation=[math.radians(a) for a in VIEW[kind]])
    cam = bpy.context.object
    cam.data.type = 'ORTHO'
    cam.data.sensor_fit = 'HORIZONTAL'
    s.camera = cam
    bpy.context.view_layer.update()
    inv = cam.matrix_world.inverted()
    pts = []
    for o in s.objects:
        if o.type != 'MESH':
            continue
        dg = o.evaluated_get(bpy.context.evaluated_depsgraph_get())
        for v in dg.to_mesh().vertices:
            pts.append(inv @ (o.matrix_world @ v.co))
    xs = [p.x for p in pts]; ys = [p.y for p in pts]; zs = [p.z for p in pts]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    wx, wy = max(xs) - min(xs), max(ys) - min(ys)
    aspect = width / height
    scale = max(wx, wy * aspect) * 1.002
    cam.data.ortho_scale = scale
    cam.location = cam.matrix_world @ Vector((cx, cy, max(zs) + 5))
    bpy.context.view_layer.update()
    sun((40, 10, 35), 3.2)
    sun((70, 0, 200), 0.8, '#dfe8f4')
    s.world.node_tree.nodes['Background'].inputs[1].default_value = 0.7
    s.render.filepath = path
    bpy.ops.render.render(write_still=True)
    inv = cam.matrix_world.inverted()
    lp = inv @ label
    px = (lp.x / scale + 0.5) * width
    py = (0.5 - lp.y / scale * aspect) * height
    out = {'labelX': round(px), 'labelY': round(py)}
    if want:
        out['face'] = face_point(cam, scale, aspect, width, height, want[0], want[1], kind)
    return out


report = {}
for job in JOB['jobs']:
    if job['type'] == 'background':
        s = reset(False)
        half_w, top = environment_camera(s, job['width'], job['height'], job['floorFrac'])
        SCENES[job['scene']](half_w, top)
        s.render.filepath = job['path']
        bpy.ops.render.render(write_still=True)
    else:
        report[job['path']] = render_object(job['scene'], job['tint'], job['width'], job['height'], job['path'], job.get('want'))
    print('LX-RENDERED', job['path'], flush=True)
open(JOB['report'], 'w').write(json.dumps(report))
