-- A ripe bud's sparkle: a handful of pale motes rise slowly around the bud
-- while it waits on its stem, each fading out over two and a half seconds.
-- The bud switches it on when it ripens and off when it goes; motes already
-- out finish their rise.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(16)

pPosition:Init(dLocus + fRange(Vec2(-14, -10), Vec2(14, 8)))
pVelocity:Init(fRange(Vec2(-3, -16), Vec2(3, -6)))
pScale:Init(fRange(0.6, 1.2))
pColor:Init(Color(1, 1, 0.85, 0.9))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(1, 1, 0.85), fFade(pAge, 0.9, 2500, 0)))
Anim(fExpire(fLess(2500, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(3, seconds * 1000))
  end
end
