-- Mist over the pool at a waterfall's foot: pale puffs rise from across the
-- pool's width, swell a little and thin out within a second and a half.
-- Positions are from the emitter, which the garden places on the pool.

SetTexture("puff.png")

pAge = Allocate(1)
pVelocity = Allocate(2)
SetNumParticles(48)

pPosition:Init(fRange(Vec2(-28, -4), Vec2(28, 4)))
pVelocity:Init(fRange(Vec2(-6, -26), Vec2(6, -12)))
pScale:Init(fRange(0.8, 1.4))
pColor:Init(Color(0.86, 0.93, 1, 0.6))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pScale:Anim(pScale + fTimeScale(0.8))
pColor:Anim(fAlpha(Vec3(0.86, 0.93, 1), fFade(pAge, 0.6, 1500, 0)))
Anim(fExpire(fLess(1500, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  CreateParticles(generator(20, seconds * 1000))
end
